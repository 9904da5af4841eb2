// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace marvanel::platform {

/// Hands a file or a folder (a local path) to the desktop to be opened; does not wait.
/// False when the desktop has no way to open it.
bool shell_open(const std::string& path);

}  // namespace marvanel::platform
