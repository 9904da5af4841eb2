// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <stop_token>
#include <string_view>

#include "generation/output_sink.h"

namespace marvanel {

/// Starts the PDF document of a label-sheet output, writing through the sink's file.
void open_label_sheet(OutputSink& sink, const std::stop_token& stop);

/// Draws a block of `lines` GBK code lines (each ending in CR LF) as labels, page after
/// page. A stop ends the block after a whole page; a failed write ends the run.
BlockWritten write_label_block(OutputSink& sink, std::string_view block, std::int32_t lines,
                               const std::stop_token& stop);

/// Ends the document: the last page, however full, then the PDF's trailer. A failure is
/// noted.
void close_label_sheet(OutputSink& sink);

/// What a label's QR code holds: the check address of the code (GBK) from the template
/// (GBK), or the code itself without one; UTF-8.
std::string label_qr_text(std::string_view url_template, std::string_view code);

}  // namespace marvanel
