// SPDX-License-Identifier: MIT
#include "serve/console_chart.h"

#include <algorithm>
#include <cstdio>

#include "serve/pages.h"

namespace marvanel::serve {

namespace {

// Drawing size in SVG units; the plot area is what the margins leave, 312 wide (360 − 40 − 8) and
// 132 high (170 − 12 − 26).
constexpr double width = 360, height = 170;
constexpr double left = 40, right = 8, top = 12, bottom = 26;

// Every coordinate is written with one decimal, so 40 becomes "40.0".
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Keeps "MM-DD" from a "YYYY-MM-DD" day for the axis labels; shorter strings pass through
// unchanged.
std::string month_day(const std::string& day) {
    return day.size() >= 10 ? day.substr(5, 5) : day;
}

}  // namespace

// Walks 1, 2, 5, 10, 20, 50, … and returns the first value at or above `largest`. For example, 37
// gives 50 and 200 gives 200, while 0 or a negative value gives 1.
std::int64_t chart_scale_top(std::int64_t largest) {
    for (std::int64_t power = 1;; power *= 10) {
        for (const std::int64_t step : {1, 2, 5}) {
            if (step * power >= largest) return step * power;
        }
        // Stops before the next power times 50 could pass INT64_MAX, and returns `largest` itself
        // as the top.
        if (power > INT64_MAX / 100) return largest;
    }
}

std::string checks_chart_svg(std::string_view title, const std::vector<std::string>& days,
                             const std::vector<std::int64_t>& counts) {
    // Draws only as many days as both vectors hold, so unequal lengths never index past either.
    const std::size_t n = std::min(days.size(), counts.size());
    const std::int64_t largest = n == 0 ? 0 : *std::max_element(counts.begin(), counts.begin() + n);
    const std::int64_t scale = chart_scale_top(largest);
    const double plot_w = width - left - right, plot_h = height - top - bottom;
    // With 30 days each bar slot is 312 / 30 = 10.4 units wide.
    const double bar = n == 0 ? plot_w : plot_w / static_cast<double>(n);
    const std::string label = html_escape(title);

    std::string svg = "<svg class=\"chart\" viewBox=\"0 0 " + number(width) + " " +
                      number(height) + "\" role=\"img\" aria-label=\"" + label +
                      "\" xmlns=\"http://www.w3.org/2000/svg\">\n<title>" + label + "</title>\n";
    // Scale lines at 0, half and the top, each with its number.
    for (const int part : {0, 1, 2}) {
        // Part 0 lies on the plot's bottom edge (12 + 132 = 144), and part 2 lies on its top edge
        // (12).
        const double y = top + plot_h - plot_h * part / 2.0;
        // The half-way label is integer division, so a scale of 5 shows 2 there.
        const std::int64_t value = scale * part / 2;
        svg += "<line x1=\"" + number(left) + "\" x2=\"" + number(width - right) + "\" y1=\"" +
               number(y) + "\" y2=\"" + number(y) + "\" stroke=\"#ccc\" stroke-width=\"1\"/>";
        svg += "<text x=\"" + number(left - 4) + "\" y=\"" + number(y + 4) +
               "\" text-anchor=\"end\" font-size=\"12\" fill=\"#333\">" + std::to_string(value) +
               "</text>\n";
    }
    for (std::size_t k = 0; k < n; ++k) {
        // Days with zero or negative counts draw no bar. Since the scale is at least 1, the height
        // division below never divides by zero.
        if (counts[k] <= 0) continue;
        const double h = plot_h * static_cast<double>(counts[k]) / static_cast<double>(scale);
        // Each bar is one unit narrower than its slot to leave a gap, but never narrower than 1
        // unit.
        svg += "<rect x=\"" + number(left + bar * static_cast<double>(k)) + "\" y=\"" +
               number(top + plot_h - h) + "\" width=\"" + number(std::max(1.0, bar - 1)) +
               "\" height=\"" + number(h) + "\" fill=\"#1d5fbf\"><title>" + html_escape(days[k]) +
               "：" + std::to_string(counts[k]) + " 次</title></rect>";
    }
    svg += "\n";
    if (n > 0) {
        // The labels go under the first, middle and last day. With one day, all three marks are
        // day 0; with two days, the middle and last marks coincide.
        const std::size_t marks[] = {0, n / 2, n - 1};
        const char* anchors[] = {"start", "middle", "end"};
        for (int m = 0; m < 3; ++m) {
            // The outer labels are pinned to the plot edges with start and end anchors so they
            // stay inside the drawing. The middle one is centred on its bar.
            const double x = m == 0 ? left : m == 2 ? width - right
                                                    : left + bar * (static_cast<double>(marks[m]) + 0.5);
            svg += "<text x=\"" + number(x) + "\" y=\"" + number(height - 8) +
                   "\" text-anchor=\"" + anchors[m] + "\" font-size=\"12\" fill=\"#333\">" +
                   html_escape(month_day(days[marks[m]])) + "</text>";
        }
    }
    svg += "\n</svg>\n";
    return svg;
}

}  // namespace marvanel::serve
