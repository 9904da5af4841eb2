// SPDX-License-Identifier: MIT
#include "platform/process_identity.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>

namespace marvanel::platform {
namespace {

// Field 22 of /proc/<pid>/stat: when the process started, in clock ticks since boot.
std::optional<std::string> start_ticks(long pid) {
    // For a process that is gone, the read fails and stat is empty; no ')' is found then, so the
    // result is nullopt.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name in parentheses may hold spaces; the fields count from its end.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    // Two bytes past the ')' comes field 3. Each pass skips one space-separated field, so after 19
    // passes `at` is at field 22.
    std::size_t at = close + 2;
    for (int field = 3; field < 22; ++field) {
        at = stat.find(' ', at);
        if (at == std::string::npos) return std::nullopt;
        ++at;
    }
    const std::size_t end = stat.find(' ', at);
    // Returned as text and never parsed; callers only compare it for equality.
    return stat.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

}  // namespace

std::string process_token() {
    const long pid = static_cast<long>(getpid());
    // When /proc cannot be read, the token ends in an empty start time after the colon.
    return std::to_string(pid) + ":" + start_ticks(pid).value_or("");
}

bool process_running(const std::string& token) {
    const std::size_t colon = token.find(':');
    long pid = 0;
    const char* end = token.data() + (colon == std::string::npos ? token.size() : colon);
    // A pid that is unreadable or not positive counts as running.
    if (std::from_chars(token.data(), end, pid).ec != std::errc() || pid <= 0) return true;
    // Signal 0 only checks that the pid exists. EPERM means it exists under another user, so only
    // ESRCH counts as dead.
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
    const std::optional<std::string> ticks = start_ticks(pid);
    if (!ticks) return false;  // gone between the two looks
    // A token without a colon is judged by its pid alone. Otherwise the start ticks must match, so
    // a reused pid with another start time reads as not running.
    return colon == std::string::npos || token.substr(colon + 1) == *ticks;
}

std::string host_name() {
    char name[256] = {};
    // One byte fewer than the buffer leaves the last byte zero, so a truncated name is still
    // terminated.
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
    return name;
}

std::string iso_local_time() {
    return iso_local_time(time(nullptr));
}

std::string iso_local_time(time_t when) {
    tm local{};
    localtime_r(&when, &local);
    char text[40] = {};
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    std::string iso = text;
    // An empty or short result is left without the colon.
    if (iso.size() >= 5) iso.insert(iso.size() - 2, ":");  // +0800 -> +08:00
    return iso;
}

}  // namespace marvanel::platform
