// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

#include "platform/os_error.h"

namespace marvanel::platform {

/// The value stored under section and key in the file, or `fallback` when the file, the
/// section or the key is missing. Never fails.
std::string read_profile_string(const std::string& path, std::string_view section,
                                std::string_view key, std::string_view fallback);

/// Stores the value, creating the file, section or key as needed. The file is replaced
/// atomically, and writers in other processes are serialised by a lock on its folder.
Outcome write_profile_string(const std::string& path, std::string_view section,
                             std::string_view key, std::string_view value);

}  // namespace marvanel::platform
