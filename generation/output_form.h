// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>


namespace marvanel {

/// What a code file holds: one code a line, label-ready CSV rows, an Excel workbook, or PDF
/// label sheets.
enum class FileFormat { Lines, Csv, Xlsx, Pdf };

/// Where a run writes when it is not the data folder's data/key<time>.txt.
inline constexpr std::string_view standard_output = "-";

/// The most code rows one worksheet holds below its header row.
inline constexpr std::int64_t most_rows_per_sheet = 1'048'575;

/// How the lines are written: GBK with CR LF, as the window writes them, unless asked.
struct OutputForm {
    bool utf8 = false;  // UTF-8 instead of GBK; a new CSV file then starts with a BOM
    bool lf = false;    // LF instead of CR LF
    FileFormat format = FileFormat::Lines;
    std::int64_t rows_per_sheet = most_rows_per_sheet;  // a workbook's; fewer in tests
};

/// The caller's form with the file format chosen at a position of items::file_formats: a CSV
/// file, in UTF-8 for the "csv UTF-8" item, a workbook or PDF label sheets; the text file, or
/// no choice (-1), leaves the form as it is.
OutputForm with_file_format(OutputForm form, int chosen);

/// The code file's extension for the format: ".txt", ".csv" or ".xlsx".
std::string_view file_extension(FileFormat format);

/// A block of GBK lines ending in CR LF as the form writes it; `scratch` holds the result
/// when it differs from the block.
std::string_view in_output_form(std::string_view block, const OutputForm& form,
                                std::string& scratch);

}  // namespace marvanel
