// SPDX-License-Identifier: MIT
#include "platform/system_resources.h"

#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <charconv>

#include <fstream>
#include <sstream>

namespace marvanel::platform {

std::optional<std::uint64_t> free_disk_bytes(const std::string& path) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0) return std::nullopt;
    // /proc, /sys and the like report no blocks at all: their free space is unknown, not 0.
    if (info.f_blocks == 0) return std::nullopt;
    // f_bavail counts the blocks free to unprivileged users, in units of f_frsize: 1000 blocks of
    // 4096 bytes give 4096000 bytes.
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

namespace {

std::optional<std::uint64_t> mem_available() {
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        std::istringstream fields(line);
        std::string name;
        std::uint64_t kib = 0;
        // Lines look like "MemAvailable:   123 kB"; the unit field is never read, and the value in
        // KiB is scaled to bytes.
        if (fields >> name >> kib && name == "MemAvailable:") return kib * 1024;
    }
    return std::nullopt;
}

// The room under ulimit -v: the limit less the address space this process already has.
std::optional<std::uint64_t> address_space_room() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return std::nullopt;
    }
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    // The first field of statm is the whole virtual size in pages; if the file cannot be read,
    // pages stays 0 and the full limit is returned.
    statm >> pages;
    const std::uint64_t used = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    // Usage above the limit gives 0 rather than wrapping around.
    return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}

std::string read_small_file(const std::string& path) {
    std::ifstream file(path);
    std::string text;
    // Only the first line is kept; a missing file gives an empty string, which parse_bytes
    // refuses.
    std::getline(file, text);
    return text;
}

// The least room under the memory limits of this process's cgroup and those above it.
std::optional<std::uint64_t> cgroup_room() {
    std::ifstream cgroups("/proc/self/cgroup");
    std::optional<std::uint64_t> least;
    std::string line;
    while (std::getline(cgroups, line)) {
        // "0::/path" in the unified hierarchy, "4:memory:/path" in the first version.
        const std::size_t first = line.find(':');
        const std::size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const bool unified = controllers.empty();
        // In the first version the controller field is a comma list such as "cpu,memory", so
        // memory may stand alone, come first or in the middle ("memory,"), or come last
        // (",memory").
        if (!unified && controllers != "memory" && controllers.find("memory,") == std::string::npos &&
            !controllers.ends_with(",memory")) {
            continue;
        }
        const std::string root = unified ? "/sys/fs/cgroup" : "/sys/fs/cgroup/memory";
        const char* limit_file = unified ? "/memory.max" : "/memory.limit_in_bytes";
        const char* usage_file = unified ? "/memory.current" : "/memory.usage_in_bytes";
        // Walks from the process's cgroup up to the root: "/a/b" is checked, then "/a", then the
        // root, whose path is the empty string; "/" is taken as the root too.
        for (std::string path = line.substr(second + 1);;) {
            if (path == "/") path.clear();
            const auto room = cgroup_memory_room(read_small_file(root + path + limit_file),
                                                 read_small_file(root + path + usage_file));
            // Limits that are absent or unreadable give nullopt and are skipped, so only real
            // limits can lower the least room.
            if (room && (!least || *room < *least)) least = room;
            if (path.empty()) break;
            path.erase(path.rfind('/'));
        }
    }
    return least;
}

std::optional<std::uint64_t> parse_bytes(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole trimmed text must be one decimal number, so "max", "" and "12k" all give nullopt.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<std::uint64_t> cgroup_memory_room(std::string_view limit_text,
                                                std::string_view usage_text) {
    const auto limit = parse_bytes(limit_text);  // "max" reads as no number: no limit
    const auto usage = parse_bytes(usage_text);
    if (!limit || !usage) return std::nullopt;
    return *limit > *usage ? *limit - *usage : 0;
}

std::optional<std::uint64_t> available_memory_bytes() {
    std::optional<std::uint64_t> least = mem_available();
    // Each source that cannot be told is skipped; when none is known the result is nullopt.
    for (const auto room : {address_space_room(), cgroup_room()}) {
        if (room && (!least || *room < *least)) least = room;
    }
    return least;
}

std::uint64_t raise_open_files_limit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        // Read back so the value returned is the limit in force even when setrlimit was refused.
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur;
}

}  // namespace marvanel::platform
