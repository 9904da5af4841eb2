// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "platform/app_folders.h"

namespace marvanel::cli {

/// A settings file as a command reads it: never written, never made.
struct StoredSettings {
    std::string content;  // its text (GBK); empty for the program's own file when it is missing
    std::string error;    // why it could not be read (UTF-8, path and reason); empty when read
};

/// Reads the settings file `named` on the command line, which must be a readable regular
/// file; empty means the program's own set.ini, which may be missing (defaults).
StoredSettings read_stored_settings(const std::string& named, const platform::AppFolders& folders);

}  // namespace marvanel::cli
