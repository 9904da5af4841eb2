// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace marvanel::platform {

/// Bytes an unprivileged writer may still put on the file system holding `path`; nullopt
/// when that cannot be told.
std::optional<std::uint64_t> free_disk_bytes(const std::string& path);

/// Memory the machine can hand out without swapping (MemAvailable); nullopt when unknown.
std::optional<std::uint64_t> available_memory_bytes();

}  // namespace marvanel::platform
