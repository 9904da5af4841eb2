// SPDX-License-Identifier: MIT
#include "run/output_form.h"

#include "core/control_names.h"
#include "core/list_items.h"
#include "platform/gbk_encoding.h"

namespace marvanel {

// Only sets fields and never clears them: a caller's utf8 = true survives choosing plain CSV, and
// other choices leave the form as given.
OutputForm with_file_format(OutputForm form, const Controls& controls) {
    const int chosen = controls.selected_index(control::file_format);
    if (chosen == items::csv_file || chosen == items::csv_utf8_file) form.format = FileFormat::Csv;
    if (chosen == items::csv_utf8_file) form.utf8 = true;
    if (chosen == items::pdf_file) form.format = FileFormat::Pdf;
    return form;
}

std::string_view in_output_form(std::string_view block, const OutputForm& form,
                                std::string& scratch) {
    // The result views either the caller's block or `scratch`, so it is valid only until `scratch`
    // next changes. Example with lf: "A1\r\n" becomes "A1\n".
    if (!form.utf8 && !form.lf) return block;
    if (form.utf8) {
        scratch = platform::gbk_to_utf8(block);
    } else {
        scratch.assign(block);
    }
    if (form.lf) std::erase(scratch, '\r');  // a code line holds no CR of its own
    return scratch;
}

}  // namespace marvanel
