// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace marvanel::platform {

/// One row of a worksheet as read.
struct WorkbookRow {
    int sheet = 0;          // from 1, in the workbook's order
    std::int64_t row = 0;   // from 1, as the sheet numbers it
    /// The cells' texts (UTF-8) by column from A; "" where the row has no cell. A text
    /// longer than the reader's cap is cut one byte past it, so it shows as too long.
    std::vector<std::string> cells;
};

/// True when the file starts as a ZIP archive, which a workbook is.
bool looks_like_workbook(const std::string& path);

/// The sheets' names (UTF-8) in the workbook's order; none when it cannot be read.
std::optional<std::vector<std::string>> workbook_sheet_names(const std::string& path);

/// Hands every row of every sheet of an .xlsx workbook to `take`, in order, streaming: only
/// one row is held at a time (and the shared strings of a workbook that has them). Sheets
/// are read as xl/worksheets/sheet1.xml, sheet2.xml, …, as spreadsheets name them. Cells
/// give their text, a number its digits as written. Returns why the workbook could not be
/// read (UTF-8), or none.
std::optional<std::string> read_workbook_rows(const std::string& path, std::size_t cell_cap,
                                              const std::function<void(const WorkbookRow&)>& take);

}  // namespace marvanel::platform
