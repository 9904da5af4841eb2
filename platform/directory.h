// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "platform/os_error.h"

namespace marvanel::platform {

/// True only when the path names an existing directory.
bool is_directory(const std::string& path);

/// Creates the last component of the path only.
[[nodiscard]] Outcome create_directory(const std::string& path);

}  // namespace marvanel::platform
