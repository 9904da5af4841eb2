// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/text.h"

namespace marvanel {

/// How a sheet of labels is laid out: a grid of equal cells inside the page's margins.
struct LabelLayout {
    std::string page_size = "A4";
    double page_width_mm = 210;
    double page_height_mm = 297;
    double margin_mm = 10;
    int columns = 4;
    int rows = 10;
    double qr_mm = 18;
    double font_pt = 7;

    /// Labels on one page.
    int per_page() const { return columns * rows; }
    double cell_width_mm() const { return (page_width_mm - 2 * margin_mm) / columns; }
    double cell_height_mm() const { return (page_height_mm - 2 * margin_mm) / rows; }
};

/// The [Labels] section of a settings file's text (GBK): PageSize, Margin (mm), Columns,
/// Rows, QrSize (mm), FontSize (pt), each defaulting to LabelLayout's value. A value that
/// cannot be used, or a grid whose labels do not fit their cells, gives the status text
/// that refuses the run, naming the key and the value.
std::variant<LabelLayout, Text> stored_label_layout(std::string_view content);

/// The gap between a label's QR code and its first line of text, in mm.
inline constexpr double label_gap_mm = 1;

/// The height of one line of a label's text, in mm.
inline double label_line_mm(const LabelLayout& layout) {
    return layout.font_pt * 1.2 * 25.4 / 72;
}

/// The space a label's text takes below its QR code, the gap included, in mm.
double label_text_height_mm(const LabelLayout& layout, bool with_product);

}  // namespace marvanel
