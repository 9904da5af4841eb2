// SPDX-License-Identifier: MIT
#pragma once

#include <ctime>
#include <string>

namespace marvanel::platform {

/// This process as "pid:start-ticks": a pid alone may be reused once the process is gone.
std::string process_token();

/// True when the process the token names still runs on this machine, or when the token
/// cannot be read (better kept than taken for dead).
bool process_running(const std::string& token);

/// The machine's name, "localhost" when it has none.
std::string host_name();

/// The local time now as ISO 8601 with the offset, e.g. "2026-12-13T06:10:25+08:00".
std::string iso_local_time();

/// The local time at `when` (seconds since the epoch), in the same form.
std::string iso_local_time(std::time_t when);

}  // namespace marvanel::platform
