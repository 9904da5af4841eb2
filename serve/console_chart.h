// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace marvanel::serve {

/// Checks per day as an inline SVG bar chart with its scale and first, middle and last
/// dates; `days` (YYYY-MM-DD) and `counts` are equally long. No script, no outside font.
std::string checks_chart_svg(std::string_view title, const std::vector<std::string>& days,
                             const std::vector<std::int64_t>& counts);

/// The top of a chart's scale: the smallest 1, 2 or 5 times a power of ten at or above
/// `largest`, and at least 1.
std::int64_t chart_scale_top(std::int64_t largest);

}  // namespace marvanel::serve
