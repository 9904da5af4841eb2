// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/local_clock.h"
#include "platform/os_error.h"
#include "platform/shared_file.h"
#include "generation/code_workbook.h"
#include "generation/label_layout.h"
#include "generation/label_sheet.h"
#include "generation/output_form.h"
#include "generation/run_environment.h"
#include "generation/run_request.h"
#include "generation/status_texts.h"

namespace marvanel {

/// The first thing that went wrong with a run's output.
struct RunFailure {
    FailedStep step;
    platform::OsError error;
};

/// Where a run's lines go, in the run's output form: the code file, another file or
/// standard output.
struct OutputSink {
    std::string path;            // file-system path (UTF-8), or "-"
    bool owns_file = false;      // made for this run alone, not appended to
    platform::SharedFile file;   // not open when opening failed
    OutputForm form;
    LineWriter write;
    std::function<std::optional<std::uint64_t>(const std::string&)> file_size;
    std::optional<RunFailure> failure;
    std::string converted;  // a block in another output form; reused from block to block
    CsvColumns csv;
    std::int64_t next_row = 1;  // 序号 of the next CSV row: the line number in the run
    std::string rows;           // a block as CSV rows; reused from block to block
    std::unique_ptr<CodeWorkbook> book;  // an Excel output's rows until it is closed
    bool rows_lost = false;              // the workbook could not be written: it holds none
    LabelLayout labels;                  // how label sheets are laid out
    registry::BatchFacts facts;          // the batch's facts, for outputs that show them
    std::unique_ptr<LabelSheet> sheet;   // the PDF document, while a label-sheet output is open
};

/// Where the run will write: a new file data/key<time>.txt (.csv, .xlsx, .pdf) named from `started_at`,
/// made now (with the data folder) so no other run can take it, key<time>-2.txt and so on
/// when the name is taken; or, not opened yet, the request's output file or standard
/// output. A failure is noted.
OutputSink plan_output_sink(const run::RunRequest& request, const RunEnvironment& env,
                            const platform::ClockReading& started_at);

/// Opens the sink's output, on the thread that writes, unless it is open already: a FIFO
/// waits there for its reader until `stop`. A CSV output that is empty gets its header
/// (after a BOM in UTF-8) first; an Excel output starts its workbook, a label-sheet output its
/// PDF document. False when nothing was opened or the header could not be written; a failure
/// is then noted.
bool open_output_sink(OutputSink& sink, const std::stop_token& stop);

/// Sheets in an Excel output's workbook; 0 for other outputs.
int workbook_sheets(const OutputSink& sink);

/// Fills the 批次 column of a CSV output with the register's batch number, for a run that
/// registers its codes; before the sink is opened.
void set_csv_batch(OutputSink& sink, std::int64_t batch);

/// What writing one block came to.
struct BlockWritten {
    std::int64_t lines = 0;  // whole lines of the block now in the output
    bool go_on = true;       // false: the run ends here
};

/// Writes a block of `lines` whole lines in the sink's form. A failed write is noted and
/// ends the run, with a file cut back to its last whole line; a stop while the output has no
/// room ends it after a whole line.
BlockWritten write_block(OutputSink& sink, std::string_view block, std::int32_t lines,
                         const std::stop_token& stop);

/// Closes the output, writing a workbook's file or ending a PDF document; the failure of the
/// final close is noted.
void close_output_sink(OutputSink& sink);

}  // namespace marvanel
