// SPDX-License-Identifier: MIT
#include "generation/code_workbook.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "platform/gbk_encoding.h"

namespace marvanel {
namespace {

// These are the column positions in every sheet; the fact columns follow the batch column and
// appear only for facts whose text is set.
enum Column : lxw_col_t { number_column, code_column, url_column, batch_column, first_fact };

// The first four entries are indexed like Column; the last two are the product and date headers,
// from which begin_sheet picks the ones in use.
constexpr std::array<const char*, 6> headers{"序号", "防伪码", "查询网址", "批次", "产品名称",
                                             "生产日期"};

// Spreadsheets measure a column in widths of a digit: a CJK character takes two.
double shown_width(std::string_view utf8) {
    // Bytes from 0x80 to 0xDF add nothing and a lead byte of 0xE0 or more adds 2; for example, 防伪码
    // is nine bytes with three such leads, so it measures 6.
    double width = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            width += 1;
        } else if (byte >= 0xE0) {
            width += 2;
        }
    }
    return width;
}

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string sheet_name(int sheet) {
    // The first sheet is named after the code column, and later sheets add their number, as in
    // "防伪码 2".
    return sheet == 1 ? std::string(headers[code_column])
                      : std::string(headers[code_column]) + " " + std::to_string(sheet);
}

}  // namespace

// A rows_per_sheet below 1 is raised to 1, so every sheet holds at least one row.
CodeWorkbook::CodeWorkbook(const std::string& path, const std::string& temp_folder,
                           const CsvColumns& columns, std::int64_t rows_per_sheet)
    : temp_folder_(temp_folder),
      rows_per_sheet_(std::max<std::int64_t>(rows_per_sheet, 1)),
      url_template_(platform::gbk_to_utf8(columns.check_url)),
      product_(platform::gbk_to_utf8(columns.product)),
      made_on_(platform::gbk_to_utf8(columns.made_on)) {
    std::int64_t batch = 0;
    const auto [end, ec] = std::from_chars(columns.batch.data(),
                                           columns.batch.data() + columns.batch.size(), batch);
    // The batch column is filled only when the whole batch text is an integer; empty or partly
    // numeric text leaves batch_ unset and the cells blank.
    if (ec == std::errc() && end == columns.batch.data() + columns.batch.size()) {
        batch_ = static_cast<double>(batch);
    }
    lxw_workbook_options options{};
    // In constant-memory mode, rows are written in order and each sheet spills to a temporary file
    // in temp_folder_; tmpdir points into that member's buffer for the workbook's life.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = temp_folder_.data();
    options.use_zip64 = LXW_TRUE;
    book_ = workbook_new_opt(path.c_str(), &options);
    if (book_ == nullptr) {
        // A workbook that cannot be made is reported as lack of memory; with book_ null, add_rows
        // refuses every block and close() returns false.
        fail("cannot start a workbook", ENOMEM);
        return;
    }
    bold_ = workbook_add_format(book_);
    format_set_bold(bold_);
    text_ = workbook_add_format(book_);
    format_set_num_format(text_, "@");  // what is typed later stays text too
    begin_sheet();
}

CodeWorkbook::~CodeWorkbook() {
    close();
}

bool CodeWorkbook::fail(std::string what, int code) {
    // Only the first failure is kept; the false return lets callers write return fail(...).
    if (error_.empty()) {
        error_ = std::move(what);
        error_code_ = code;
    }
    return false;
}

bool CodeWorkbook::begin_sheet() {
    // Widths gathered for the sheet being left are applied and reset before the new sheet starts.
    if (sheet_ != nullptr) size_columns();
    ++sheets_;
    sheet_ = workbook_add_worksheet(book_, sheet_name(sheets_).c_str());
    row_ = 0;
    // The only way this fails in constant-memory mode is the sheet's temporary file.
    if (sheet_ == nullptr) return fail("cannot make a temporary file in " + temp_folder_, errno);
    // Freezing one row keeps the header in view while scrolling.
    worksheet_freeze_panes(sheet_, 1, 0);
    const std::size_t shown = first_fact + (product_.empty() ? 0 : 1) + (made_on_.empty() ? 0 : 1);
    for (std::size_t c = 0; c < shown; ++c) {
        // When the product is empty but the date is set, column 4 takes the date header at index
        // 5.
        const char* header = headers[c < first_fact || !product_.empty() ? c : c + 1];
        worksheet_write_string(sheet_, 0, static_cast<lxw_col_t>(c), header, bold_);
        // Each width starts at its header's width, so a column is never narrower than its header.
        widths_[c] = shown_width(header);
    }
    return true;
}

void CodeWorkbook::size_columns() {
    for (std::size_t c = 0; c < widths_.size(); ++c) {
        // A zero width marks a column this sheet never used; every other column gets 2 beyond its
        // widest cell.
        if (widths_[c] == 0) continue;
        lxw_format* format = c == code_column || c == url_column ? text_ : nullptr;
        worksheet_set_column(sheet_, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                             widths_[c] + 2, format);
        widths_[c] = 0;
    }
}

bool CodeWorkbook::add_row(std::string_view code, std::int64_t number) {
    // A full sheet starts a new one before this row is written; row_ counts data rows, so the
    // first one lands on row 1, under the header.
    if (row_ == rows_per_sheet_ && !begin_sheet()) return false;
    const auto row = static_cast<lxw_row_t>(++row_);
    lxw_error failed = worksheet_write_number(sheet_, row, number_column,
                                              static_cast<double>(number), nullptr);
    // Numbers only grow: count their digits as they pass powers of ten.
    for (; number >= next_wider_; next_wider_ *= 10) number_width_ += 1;
    widths_[number_column] = std::max(widths_[number_column], number_width_);
    // The cells take C strings: the code ends the block's buffer at its CR.
    failed = failed ? failed : worksheet_write_string(sheet_, row, code_column, code.data(), text_);
    widths_[code_column] = std::max(widths_[code_column], shown_width(code));
    if (!url_template_.empty()) {
        // url_ is reused across rows, and append_address adds the template filled in with this
        // code.
        url_.clear();
        append_address(url_, url_template_, code);
        failed = failed ? failed : worksheet_write_string(sheet_, row, url_column, url_.c_str(), text_);
        widths_[url_column] = std::max(widths_[url_column], shown_width(url_));
    }
    if (batch_) failed = failed ? failed : worksheet_write_number(sheet_, row, batch_column, *batch_, nullptr);
    lxw_col_t fact = first_fact;
    // fact advances only past facts that are set, matching the headers that begin_sheet wrote.
    for (const std::string* text : {&product_, &made_on_}) {
        if (text->empty()) continue;
        failed = failed ? failed : worksheet_write_string(sheet_, row, fact, text->c_str(), nullptr);
        widths_[fact] = std::max(widths_[fact], shown_width(*text));
        ++fact;
    }
    // The errno left by the failing call is used when it is set, and EIO otherwise.
    if (failed != LXW_NO_ERROR) return fail(lxw_strerror(failed), errno ? errno : EIO);
    return true;
}

bool CodeWorkbook::add_rows(std::string_view block, std::int64_t& next_number) {
    // Once anything has failed, every later block is refused.
    if (book_ == nullptr || sheet_ == nullptr || !error_.empty()) return false;
    // Cells are UTF-8; the codes come as GBK, mostly ASCII.
    converted_ = is_ascii(block) ? std::string(block) : platform::gbk_to_utf8(block);
    for (std::size_t start = 0, end;
         (end = converted_.find("\r\n", start)) != std::string::npos; start = end + 2) {
        converted_[end] = '\0';
        if (!add_row(std::string_view(converted_).substr(start, end - start), next_number)) {
            return false;
        }
        // The caller holds next_number, so numbering continues across blocks and sheets.
        ++next_number;
    }
    return true;
}

bool CodeWorkbook::close() {
    // If the workbook is already closed or was never opened, the result only says whether a
    // failure was recorded.
    if (book_ == nullptr) return error_.empty();
    if (sheet_ != nullptr) size_columns();
    // errno is cleared so that a value left by earlier calls is not blamed for a failed close.
    errno = 0;
    const lxw_error closed = workbook_close(book_);
    // Nulling the pointers makes a second call, such as the one in the destructor, return at once.
    book_ = nullptr;
    sheet_ = nullptr;
    if (closed != LXW_NO_ERROR) return fail(lxw_strerror(closed), errno ? errno : EIO);
    // An earlier row failure still makes close() return false, even when the file was written.
    return error_.empty();
}

}  // namespace marvanel
