// SPDX-License-Identifier: MIT
#include "generation/output_form.h"

#include <array>

#include "core/list_items.h"
#include "platform/gbk_encoding.h"

namespace marvanel {

namespace {

// What each item of the file-format list asks for, position for position.
struct FormatChoice {
    FileFormat format;
    bool utf8;  // forces UTF-8; else the caller's encoding stands
};
constexpr std::array<FormatChoice, items::file_formats.size()> format_choices{{
    {FileFormat::Lines, false},
    {FileFormat::Csv, false},
    {FileFormat::Csv, true},
    {FileFormat::Xlsx, false},
    {FileFormat::Pdf, false},
}};

}  // namespace

OutputForm with_file_format(OutputForm form, int chosen) {
    if (chosen < 0 || chosen >= static_cast<int>(format_choices.size())) return form;
    const FormatChoice& choice = format_choices[static_cast<std::size_t>(chosen)];
    form.format = choice.format;
    form.utf8 = form.utf8 || choice.utf8;
    return form;
}

std::string_view file_extension(FileFormat format) {
    switch (format) {
        case FileFormat::Csv: return ".csv";
        case FileFormat::Xlsx: return ".xlsx";
        case FileFormat::Pdf: return ".pdf";
        case FileFormat::Lines: break;
    }
    return ".txt";
}

std::string_view in_output_form(std::string_view block, const OutputForm& form,
                                std::string& scratch) {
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
