// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace marvanel::platform {

/// Hands a file or a folder (a local path) to the desktop to be opened; does not wait.
void shell_open(const std::string& path);

}  // namespace marvanel::platform
