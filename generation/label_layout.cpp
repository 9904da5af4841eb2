// SPDX-License-Identifier: MIT
#include "generation/label_layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <strings.h>

#include "core/number_conversion.h"
#include "platform/gbk_encoding.h"
#include "platform/profile_text.h"

namespace marvanel {
namespace {

struct PageSize {
    std::string_view name;
    double width_mm, height_mm;
};

// Portrait sizes in millimetres, width before height.
constexpr std::array<PageSize, 7> page_sizes{{{"A3", 297, 420},
                                              {"A4", 210, 297},
                                              {"A5", 148, 210},
                                              {"A6", 105, 148},
                                              {"B5", 176, 250},
                                              {"Letter", 215.9, 279.4},
                                              {"Legal", 215.9, 355.6}}};

// Room kept clear above the QR code and below the text, and beside the code: with the
// neighbour's own room, the quiet zone a reader needs.
constexpr double quiet_mm = 1;

// A key's inclusive range; `whole` also requires an integer.
struct NumberKey {
    std::string_view key;
    double low, high;
    bool whole;
};

// The key and the rule are turned from UTF-8 into GBK, while the value, already GBK as read from
// the file, is added as it is, so the whole message is GBK.
Text refusal(std::string_view key, std::string_view value, std::string_view rule) {
    return platform::utf8_to_gbk("标签设置 [Labels] " + std::string(key) + "=") + Text(value) +
           platform::utf8_to_gbk(" 无法使用：" + std::string(rule));
}

// A stored number within its range, or the refusal naming it.
std::variant<double, Text> read_number(std::string_view content, const NumberKey& rule,
                                       double fallback) {
    const auto value = platform::find_profile_value(content, "Labels", rule.key);
    // A missing key keeps the fallback, which the callers take from the layout's current value.
    if (!value) return fallback;
    const std::string_view text = *value;
    // Only digits and dots pass: a sign, a blank or an exponent refuses the value, so a negative
    // number never reaches the range test.
    const bool digits = !text.empty() && text.find_first_not_of("0123456789.") == std::string::npos;
    const double number = digits ? text_to_number(text) : -1;
    if (!digits || number < rule.low || number > rule.high ||
        (rule.whole && std::floor(number) != number)) {
        char range[96];
        // Columns, with 1 and 50, gives "须为 1 到 50 的整数"; a decimal range prints with %g, so Margin
        // gives 0 and 100.
        std::snprintf(range, sizeof range, rule.whole ? "须为 %.0f 到 %.0f 的整数" : "须为 %g 到 %g 之间的数",
                      rule.low, rule.high);
        return refusal(rule.key, text, range);
    }
    return number;
}

std::optional<Text> read_page(std::string_view content, LabelLayout& layout) {
    const auto value = platform::find_profile_value(content, "Labels", "PageSize");
    if (!value) return std::nullopt;
    for (const PageSize& page : page_sizes) {
        // The name matches without regard to case, so "a4" or "letter" is taken, and page_size
        // keeps the table's spelling.
        if (strcasecmp(std::string(page.name).c_str(), value->c_str()) == 0) {
            layout.page_size = page.name;
            layout.page_width_mm = page.width_mm;
            layout.page_height_mm = page.height_mm;
            return std::nullopt;
        }
    }
    // No table entry matched: the refusal lists the sizes that can be chosen.
    return refusal("PageSize", *value, "可选 A3、A4、A5、A6、B5、Letter、Legal");
}

}  // namespace

double label_text_height_mm(const LabelLayout& layout, bool with_product) {
    return label_gap_mm + label_line_mm(layout) * (with_product ? 2 : 1);
}

std::variant<LabelLayout, Text> stored_label_layout(std::string_view content) {
    LabelLayout layout;
    // The page is read first; the fit test at the end needs its size along with every other value.
    if (auto refused = read_page(content, layout)) return *refused;
    const struct {
        NumberKey rule;
        double* target;
    } numbers[] = {
        {{"Margin", 0, 100, false}, &layout.margin_mm},
        {{"QrSize", 5, 200, false}, &layout.qr_mm},
        {{"FontSize", 3, 72, false}, &layout.font_pt},
    };
    for (const auto& number : numbers) {
        // A key that is absent keeps the default already in the layout.
        auto read = read_number(content, number.rule, *number.target);
        if (auto* refused = std::get_if<Text>(&read)) return *refused;
        *number.target = std::get<double>(read);
    }
    const struct {
        NumberKey rule;
        int* target;
    } counts[] = {{{"Columns", 1, 50, true}, &layout.columns}, {{"Rows", 1, 100, true}, &layout.rows}};
    for (const auto& count : counts) {
        // The `whole` rule has already made sure the double holds an integer, so the cast loses
        // nothing.
        auto read = read_number(content, count.rule, *count.target);
        if (auto* refused = std::get_if<Text>(&read)) return *refused;
        *count.target = static_cast<int>(std::get<double>(read));
    }
    // The QR code, the product and the code under it, with a quiet zone all round, in
    // every cell.
    const double needed_height = layout.qr_mm + label_text_height_mm(layout, true) + 2 * quiet_mm;
    const double needed_width = layout.qr_mm + 4 * quiet_mm;
    // Margins wider than the page make the cells negative, and this test then refuses them too;
    // for example Margin=60 on A5.
    if (layout.cell_width_mm() < needed_width || layout.cell_height_mm() < needed_height) {
        char rule[160];
        std::snprintf(rule, sizeof rule,
                      "%s 纸上 %d 列 × %d 行，每格 %.1f × %.1f 毫米，放不下 %.1f 毫米的二维码和文字",
                      layout.page_size.c_str(), layout.columns, layout.rows,
                      layout.cell_width_mm(), layout.cell_height_mm(), layout.qr_mm);
        return platform::utf8_to_gbk("标签设置 [Labels] 无法使用：" + std::string(rule));
    }
    return layout;
}

}  // namespace marvanel
