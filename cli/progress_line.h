// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace marvanel::cli {

/// 6608099 as "6,608,099".
std::string grouped(std::int64_t number);

/// "about 42 s", "about 7 min 5 s" or "about 3 h 20 min", in the user's language.
std::string time_left(double seconds);

/// The terminal's progress line, without its "\r": the codes written of the quantity, and
/// once the rate is known the rate and the time left.
std::string progress_line(std::int64_t written, std::int64_t quantity,
                          std::optional<double> per_second, std::optional<double> seconds_left);

}  // namespace marvanel::cli
