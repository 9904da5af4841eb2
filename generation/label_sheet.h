// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "generation/label_layout.h"
#include "generation/qr_code.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_font_face cairo_font_face_t;

namespace marvanel {

/// A PDF document of label pages, written out page by page as each is shown, so its memory
/// stays the same whatever the number of pages.
class LabelSheet {
  public:
    /// Takes the document's bytes in order; false when they could not be written.
    using Output = std::function<bool(std::string_view bytes)>;

    /// `product` (UTF-8) goes under every code when it is not empty.
    LabelSheet(const LabelLayout& layout, std::string product, Output output);
    ~LabelSheet();
    LabelSheet(const LabelSheet&) = delete;
    LabelSheet& operator=(const LabelSheet&) = delete;

    /// Labels the current page has room for still.
    int free_cells() const { return layout_.per_page() - used_; }
    /// Draws one label in the next free cell of the current page: its QR code, the code
    /// (UTF-8) under it and the product.
    void add(std::string_view code, const QrModules& qr);
    /// Ends the current page, when it holds any label, and writes it out.
    void show_page();
    /// Shows the last page and ends the document. False when a write or the drawing failed.
    bool finish();
    /// True once a write or the drawing has failed; nothing more reaches the output then.
    bool failed() const;

  private:
    static unsigned write_bytes(void* closure, const unsigned char* data, unsigned length);
    bool flush();
    void draw_modules(const QrModules& qr, double left_pt, double top_pt);
    void draw_text(std::string_view text, cairo_font_face_t* face, double centre_pt,
                   double baseline_pt);

    LabelLayout layout_;
    std::string product_;
    Output output_;
    bool write_failed_ = false;
    bool finished_ = false;
    std::string buffer_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    cairo_surface_t* modules_ = nullptr;  // the current page's QR modules, one bit each
    double module_pt_ = 0;                // size of a module, from the first code drawn
    cairo_font_face_t* code_face_ = nullptr;
    cairo_font_face_t* wide_code_face_ = nullptr;  // for codes with Chinese characters
    cairo_font_face_t* product_face_ = nullptr;
    int used_ = 0;
};

}  // namespace marvanel
