// SPDX-License-Identifier: MIT
#include "cli/progress_line.h"

#include <cmath>

#include "cli/messages.h"

namespace marvanel::cli {

std::string grouped(std::int64_t number) {
    const std::string digits = std::to_string(number < 0 ? -number : number);
    std::string out = number < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before digit i when the digits after it number a multiple of three. For
        // 6608099 (7 digits), commas fall before i=1 and i=4.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string time_left(double seconds) {
    // Rounds to whole seconds and never goes below 1, so an almost finished run reads "about 1 s".
    // For example, 3725.4 s becomes 3725, shown as 1 h 2 min with its seconds dropped.
    const auto whole = static_cast<std::int64_t>(std::llround(std::max(seconds, 1.0)));
    if (whole < 60) return fill(tr("about %1 s"), {std::to_string(whole)});
    if (whole < 3600) {
        return fill(tr("about %1 min %2 s"),
                    {std::to_string(whole / 60), std::to_string(whole % 60)});
    }
    return fill(tr("about %1 h %2 min"),
                {std::to_string(whole / 3600), std::to_string(whole % 3600 / 60)});
}

std::string progress_line(std::int64_t written, std::int64_t quantity,
                          std::optional<double> per_second, std::optional<double> seconds_left) {
    // No rate until it is known: a rate of 0 beside codes already written reads as a stall.
    if (!per_second || !seconds_left) {
        return fill(tr("%1 / %2 made, working out the time left"),
                    {grouped(written), grouped(quantity)});
    }
    return fill(tr("%1 / %2 made, %3 a second, %4 left"),
                {grouped(written), grouped(quantity),
                 grouped(static_cast<std::int64_t>(std::llround(*per_second))),
                 time_left(*seconds_left)});
}

}  // namespace marvanel::cli
