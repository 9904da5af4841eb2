// SPDX-License-Identifier: MIT
#include "generation/label_sheet.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace marvanel {
namespace {

// 72 points to the inch and 25.4 millimetres to the inch.
constexpr double pt_per_mm = 72.0 / 25.4;
// Bytes gathered before they go to the output: cairo writes in many small pieces.
constexpr std::size_t flush_bytes = 256 * 1024;

bool ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void set_module(cairo_surface_t* image, int x, int y) {
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    // A module outside the image is skipped rather than written.
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    unsigned char* row = cairo_image_surface_get_data(image) +
                         static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(image);
    // A1 pixels fill native 32-bit words, the first pixel in the low bit on this machine.
    std::uint32_t word;
    // The word holding pixel x starts at byte x / 32 × 4: x = 37 is word 1 at byte 4, bit 5.
    // memcpy reads and writes it without assuming the row's alignment.
    std::memcpy(&word, row + x / 32 * 4, 4);
    word |= 1u << (x % 32);
    std::memcpy(row + x / 32 * 4, &word, 4);
}

}  // namespace

LabelSheet::LabelSheet(const LabelLayout& layout, std::string product, Output output)
    : layout_(layout), product_(std::move(product)), output_(std::move(output)) {
    // The lambda captures nothing, so it converts to the C function pointer cairo takes; `this`
    // comes back as the closure.
    const cairo_write_func_t write = [](void* closure, const unsigned char* data,
                                        unsigned length) {
        return static_cast<cairo_status_t>(write_bytes(closure, data, length));
    };
    // Page size in points: A4's 210 mm becomes about 595.3 pt.
    surface_ = cairo_pdf_surface_create_for_stream(write, this,
                                                   layout_.page_width_mm * pt_per_mm,
                                                   layout_.page_height_mm * pt_per_mm);
    cr_ = cairo_create(surface_);
    code_face_ = cairo_toy_font_face_create("DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL,
                                            CAIRO_FONT_WEIGHT_NORMAL);
    wide_code_face_ = cairo_toy_font_face_create(
        "WenQuanYi Micro Hei Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    product_face_ = cairo_toy_font_face_create("WenQuanYi Micro Hei", CAIRO_FONT_SLANT_NORMAL,
                                               CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_source_rgb(cr_, 0, 0, 0);
}

LabelSheet::~LabelSheet() {
    if (modules_) cairo_surface_destroy(modules_);
    cairo_font_face_destroy(product_face_);
    cairo_font_face_destroy(wide_code_face_);
    cairo_font_face_destroy(code_face_);
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

unsigned LabelSheet::write_bytes(void* closure, const unsigned char* data, unsigned length) {
    auto* sheet = static_cast<LabelSheet*>(closure);
    // Once a write has failed, every later piece from cairo is refused, so nothing reaches the
    // output after it.
    if (sheet->write_failed_) return CAIRO_STATUS_WRITE_ERROR;
    sheet->buffer_.append(reinterpret_cast<const char*>(data), length);
    // Pieces gather until the buffer holds at least 256 KiB, then go out together.
    if (sheet->buffer_.size() >= flush_bytes && !sheet->flush()) return CAIRO_STATUS_WRITE_ERROR;
    return CAIRO_STATUS_SUCCESS;
}

bool LabelSheet::flush() {
    // The buffer is cleared even after a failure, so it does not keep growing.
    if (!write_failed_ && !buffer_.empty()) write_failed_ = !output_(buffer_);
    buffer_.clear();
    return !write_failed_;
}

bool LabelSheet::failed() const {
    return write_failed_ || cairo_status(cr_) != CAIRO_STATUS_SUCCESS ||
           cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS;
}

void LabelSheet::draw_modules(const QrModules& qr, double left_pt, double top_pt) {
    // The module size is set by the first code drawn: 18 mm over a code 25 modules wide is about
    // 51.0 / 25 ≈ 2.04 pt a module.
    if (module_pt_ == 0) module_pt_ = layout_.qr_mm * pt_per_mm / qr.width;
    if (!modules_) {
        // The page's codes share one image on the module grid: one image a page keeps the
        // document's objects, and the memory cairo keeps per object, few.
        const int width = static_cast<int>(std::ceil(layout_.page_width_mm * pt_per_mm / module_pt_));
        const int height = static_cast<int>(std::ceil(layout_.page_height_mm * pt_per_mm / module_pt_));
        modules_ = cairo_image_surface_create(CAIRO_FORMAT_A1, width, height);
        // The surface is flushed before its pixels are written directly; show_page marks it dirty
        // before using it.
        cairo_surface_flush(modules_);
    }
    // The position is rounded to the module grid, so a code can move by up to half a module.
    const int left = static_cast<int>(std::lround(left_pt / module_pt_));
    const int top = static_cast<int>(std::lround(top_pt / module_pt_));
    for (int y = 0; y < qr.width; ++y) {
        for (int x = 0; x < qr.width; ++x) {
            if (qr.dark[static_cast<std::size_t>(y * qr.width + x)]) set_module(modules_, left + x, top + y);
        }
    }
}

void LabelSheet::draw_text(std::string_view text, cairo_font_face_t* face, double centre_pt,
                           double baseline_pt) {
    // A copy gives cairo the NUL-terminated string it needs.
    const std::string terminated(text);
    cairo_set_font_face(cr_, face);
    const double size = layout_.font_pt;
    cairo_set_font_size(cr_, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr_, terminated.c_str(), &extents);
    // A text wider than its cell is set smaller, never cut.
    const double room = layout_.cell_width_mm() * pt_per_mm * 0.95;
    if (extents.x_advance > room) {
        cairo_set_font_size(cr_, size * room / extents.x_advance);
        cairo_text_extents(cr_, terminated.c_str(), &extents);
    }
    // The text is centred on its advance width.
    cairo_move_to(cr_, centre_pt - extents.x_advance / 2, baseline_pt);
    cairo_show_text(cr_, terminated.c_str());
}

void LabelSheet::add(std::string_view code, const QrModules& qr) {
    // On a full page the page is shown first, so the label starts a new one.
    if (free_cells() == 0) show_page();
    // Cells fill row by row: with 4 columns, label 5 (used_ = 5) goes in column 1 of row 1.
    const int column = used_ % layout_.columns;
    const int row = used_ / layout_.columns;
    const double cell_w = layout_.cell_width_mm() * pt_per_mm;
    const double cell_h = layout_.cell_height_mm() * pt_per_mm;
    const double cell_left = layout_.margin_mm * pt_per_mm + column * cell_w;
    const double cell_top = layout_.margin_mm * pt_per_mm + row * cell_h;
    const double qr_pt = layout_.qr_mm * pt_per_mm;
    const double line_pt = label_line_mm(layout_) * pt_per_mm;
    const double block = qr_pt + label_text_height_mm(layout_, !product_.empty()) * pt_per_mm;
    // The QR code and its text are centred together, top to bottom, in the cell.
    const double top = cell_top + (cell_h - block) / 2;
    const double centre = cell_left + cell_w / 2;
    draw_modules(qr, centre - qr_pt / 2, top);
    // The baseline sits one font size below the gap, so the first line's glyphs begin about at the
    // gap.
    const double baseline = top + qr_pt + label_gap_mm * pt_per_mm + layout_.font_pt;
    draw_text(code, ascii(code) ? code_face_ : wide_code_face_, centre, baseline);
    // The product goes one line height below the code.
    if (!product_.empty()) draw_text(product_, product_face_, centre, baseline + line_pt);
    ++used_;
}

void LabelSheet::show_page() {
    // A page with no labels is never emitted, so finishing right after a full page adds no blank
    // page.
    if (used_ == 0) return;
    if (modules_) {
        cairo_surface_mark_dirty(modules_);
        cairo_save(cr_);
        // Scaling by the module size makes one image pixel one module; the mask paints black where
        // a bit is set.
        cairo_scale(cr_, module_pt_, module_pt_);
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(modules_);
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);  // sharp module edges
        cairo_mask(cr_, pattern);
        cairo_pattern_destroy(pattern);
        cairo_restore(cr_);
        // The image belongs to this page only; the next add() makes a fresh one.
        cairo_surface_destroy(modules_);
        modules_ = nullptr;
    }
    cairo_show_page(cr_);
    used_ = 0;
    // Each page's bytes go to the output as soon as it is shown; a failed write shows up in
    // failed().
    flush();
}

bool LabelSheet::finish() {
    // `finished_` makes a second call only report failed().
    if (!finished_) {
        finished_ = true;
        show_page();
        // Finishing the surface has cairo write the PDF's trailer through write_bytes, and the
        // flush sends what is left in the buffer.
        cairo_surface_finish(surface_);
        flush();
    }
    return !failed();
}

}  // namespace marvanel
