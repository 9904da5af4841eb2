// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace marvanel::platform {

/// Bytes an unprivileged writer may still put on the file system holding `path`; nullopt
/// when that cannot be told.
std::optional<std::uint64_t> free_disk_bytes(const std::string& path);

/// Memory this process can still take without swapping or being refused: the least of the
/// machine's MemAvailable, the room left under `ulimit -v` (RLIMIT_AS less the address space
/// in use) and the room under the memory limit of its cgroup and of each cgroup above it
/// (memory.max, or memory.limit_in_bytes in the first cgroup version); nullopt when unknown.
std::optional<std::uint64_t> available_memory_bytes();

/// The room under one cgroup memory limit: limit less usage, from the texts of its files
/// ("max" is no limit); nullopt when there is no limit or the texts are not numbers.
std::optional<std::uint64_t> cgroup_memory_room(std::string_view limit_text,
                                                std::string_view usage_text);

/// Raises this process's limit of open files to the most it may have, for a service that
/// holds many connections; the limit now.
std::uint64_t raise_open_files_limit();

}  // namespace marvanel::platform
