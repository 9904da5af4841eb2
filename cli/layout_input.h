// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <variant>

#include "core/plain_controls.h"
#include "platform/app_folders.h"
#include "platform/failure.h"

namespace marvanel::cli {

/// The window's options as a settings file holds them, without a window and without
/// writing anything. `named` is a file given on the command line, which must be a readable
/// regular file; empty means the program's own set.ini, which may be missing (defaults).
/// On failure, its detail (UTF-8) names the path and the reason.
std::variant<PlainControls, platform::Failure> load_layout(const std::string& named,
                                                           const platform::AppFolders& folders);

/// The text (GBK) of the same settings file; empty when it cannot be read (load_layout has
/// said why).
std::string load_settings_content(const std::string& named, const platform::AppFolders& folders);

}  // namespace marvanel::cli
