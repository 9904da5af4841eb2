// SPDX-License-Identifier: MIT
#include "platform/system_resources.h"

#include <sys/statvfs.h>

#include <fstream>
#include <sstream>

namespace marvanel::platform {

std::optional<std::uint64_t> free_disk_bytes(const std::string& path) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0) return std::nullopt;
    // /proc, /sys and the like report no blocks at all: their free space is unknown, not 0.
    if (info.f_blocks == 0) return std::nullopt;
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

std::optional<std::uint64_t> available_memory_bytes() {
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        std::istringstream fields(line);
        std::string name;
        std::uint64_t kib = 0;
        if (fields >> name >> kib && name == "MemAvailable:") return kib * 1024;
    }
    return std::nullopt;
}

}  // namespace marvanel::platform
