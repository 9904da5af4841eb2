// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/percent_encoding.h"
#include "core/text.h"

namespace marvanel {

/// The columns of a CSV code file beside the code itself.
struct CsvColumns {
    /// The 查询网址 template (GBK), "{code}" standing for the code; empty: the column is empty.
    Text check_url;
    /// The 批次 column: the register's batch number; empty when the run does not register.
    Text batch;
    /// The batch's 产品名称 and 生产日期, from its facts; a workbook has a column for each that
    /// is set.
    Text product = {};
    Text made_on = {};
};

/// The header row, GBK, without its line end: 序号,防伪码,查询网址,批次.
std::string_view csv_header();

/// Appends one field as RFC 4180 writes it: quoted, with its quotes doubled, when it holds a
/// comma, a quote, a line break or a blank (which some readers would trim); else as it is.
void append_csv_field(std::string& out, std::string_view field);


/// Appends the template with every "{code}" replaced by the percent-encoded UTF-8 code.
void append_address(std::string& out, std::string_view url_template, std::string_view utf8_code);

/// The template with every "{code}" replaced by the percent-encoded code.
Text check_url_of(std::string_view url_template, std::string_view code);

/// Appends the rows of a block of GBK code lines, each ending in CR LF, numbering them
/// from `next_number` on; every row ends in CR LF.
void append_csv_rows(std::string& out, std::string_view block, std::int64_t& next_number,
                     const CsvColumns& columns);

}  // namespace marvanel
