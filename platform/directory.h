// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/os_error.h"

namespace marvanel::platform {

/// True only when the path names an existing directory.
bool is_directory(const std::string& path);

/// The size of the file the path names; none when it cannot be read.
std::optional<std::uint64_t> file_size(const std::string& path);

/// True when the path names anything that exists.
bool path_exists(const std::string& path);

/// Creates the last component of the path only.
[[nodiscard]] Outcome create_directory(const std::string& path);

}  // namespace marvanel::platform
