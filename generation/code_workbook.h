// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "generation/csv_rows.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace marvanel {

/// A workbook of code rows streamed to its file: 序号, 防伪码, 查询网址, 批次 and, when the
/// batch has them, 产品名称 and 生产日期. Codes and addresses are text cells, the header row
/// is frozen, columns fit their contents, and a sheet full at `rows_per_sheet` rows goes on
/// in 防伪码 2, 防伪码 3, … Rows wait in temporary files in `temp_folder` until close(), so
/// memory stays flat whatever the count.
class CodeWorkbook {
  public:
    CodeWorkbook(const std::string& path, const std::string& temp_folder,
                 const CsvColumns& columns, std::int64_t rows_per_sheet);
    ~CodeWorkbook();
    CodeWorkbook(const CodeWorkbook&) = delete;
    CodeWorkbook& operator=(const CodeWorkbook&) = delete;

    /// Adds a row for each GBK line of the block (each ending in CR LF), numbered from
    /// `next_number` on. False when a row could not be added; error() says why.
    bool add_rows(std::string_view block, std::int64_t& next_number);
    /// Writes the workbook's file with the rows added so far. False when it could not be
    /// written; error() says why. The workbook takes no rows after it.
    bool close();
    /// Why the workbook failed (UTF-8), and the errno behind it when there was one.
    const std::string& error() const { return error_; }
    int error_code() const { return error_code_; }
    /// Sheets begun so far.
    int sheets() const { return sheets_; }

  private:
    static constexpr std::size_t column_count = 6;
    bool begin_sheet();
    void size_columns();
    bool fail(std::string what, int code);
    bool add_row(std::string_view code_utf8, std::int64_t number);

    lxw_workbook* book_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* bold_ = nullptr;
    lxw_format* text_ = nullptr;
    std::string temp_folder_;
    std::int64_t rows_per_sheet_;
    std::int64_t row_ = 0;  // rows on the current sheet, the header's not counted
    int sheets_ = 0;
    std::string url_template_;  // UTF-8
    std::optional<double> batch_;
    std::string product_;  // UTF-8; empty: no column
    std::string made_on_;  // UTF-8; empty: no column
    std::array<double, column_count> widths_{};
    double number_width_ = 1;       // digits of the row numbers so far
    std::int64_t next_wider_ = 10;  // the first number with one digit more
    std::string converted_;  // a block in UTF-8; reused from block to block
    std::string url_;        // one row's address; reused from row to row
    std::string error_;
    int error_code_ = 0;
};

}  // namespace marvanel
