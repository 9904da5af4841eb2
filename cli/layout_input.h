// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

#include "platform/app_folders.h"
#include "platform/failure.h"

namespace marvanel::cli {

/// A settings file as a command reads it: never written, never made.
struct StoredSettings {
    std::string content;  // its text (GBK); empty for the program's own file when it is missing
    std::optional<platform::Failure> failure;  // why it could not be read (path and reason)
};

/// Reads the settings file `named` on the command line, which must be a readable regular
/// file; empty means the program's own set.ini, which may be missing (defaults).
StoredSettings read_stored_settings(const std::string& named, const platform::AppFolders& folders);

}  // namespace marvanel::cli
