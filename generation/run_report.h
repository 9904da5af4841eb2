// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/text.h"
#include "platform/local_clock.h"
#include "platform/os_error.h"
#include "registry/register.h"
#include "generation/output_sink.h"
#include "generation/run_environment.h"

namespace marvanel {
namespace run {

/// How a run ended.
enum class RunEnd {
    Complete,  // every line asked for is written
    Stopped,   // stopped short of its quantity: the whole lines written stay
    Failed,    // the output or the register failed while it ran
    Refused,   // a check failed before anything was made
};

/// What went wrong; the fields of Failure each kind fills are named beside it.
enum class FailureKind {
    Quantity,        // not a whole number from 1 to 2147483647
    WorkbookOutput,  // a workbook to standard output or to a file that holds something: path
    CodeSpace,       // the layout holds fewer distinct codes than asked: most
    CheckAddress,    // the check address cannot be used: detail
    Labels,          // the stored label layout cannot be used: detail
    QrTooLong,       // a label's address does not fit its QR code: detail (the address)
    PdfAppend,       // label sheets to a file that holds something: path
    MadeOn,          // the batch's date made is not a date: detail
    Memory,          // the repeat check needs more memory than is free: needed, available
    Disk,            // the file would not fit on its disk: needed, available, path (folder)
    RegisterUnusable,  // the register could not be opened or take the batch: register_error
    RegisterSpace,   // the register holds too many codes of the layout: most, registered
    RegisterTaken,   // a layout without random characters is registered already: batch, line
    SequenceUsedUp,  // a continued sequence would pass the largest start: last
    CreateFolder,    // the data folder: os_error
    OpenFile,        // the output: os_error
    WriteFile,       // the output: os_error
    Register,        // the register failed while the run claimed its lines: register_error
};

/// Why a run was refused or failed, with the facts its words need.
struct Failure {
    FailureKind kind = FailureKind::Quantity;
    std::string path = {};  // UTF-8
    Text detail = {};       // GBK
    std::uint64_t most = 0;
    std::uint64_t registered = 0;
    std::uint64_t needed = 0;     // bytes
    std::uint64_t available = 0;  // bytes
    std::int64_t batch = 0;
    std::int64_t line = 0;
    std::int64_t last = 0;
    std::optional<platform::OsError> os_error = {};
    std::optional<registry::RegisterError> register_error = {};
};

/// What a run hands back to its front end: how it ended and what it left.
struct RunReport {
    RunEnd end = RunEnd::Refused;
    Text quantity_text = {};     // as the settings have it (GBK)
    std::int64_t quantity = 0;
    std::int64_t lines = 0;      // whole lines written
    std::int64_t seconds = 0;    // elapsed, by the local clock's seconds
    std::string file = {};       // where the lines went (UTF-8), "-" for standard output; empty when refused
    std::uint64_t file_size = 0;  // bytes of a completed run's file
    int sheets = 0;              // worksheets of an Excel output; 0 for other outputs
    std::int64_t batch = 0;      // the run's batch in the register; 0 when it registers nothing
    std::int64_t replaced = 0;   // lines redrawn because the register held their codes
    std::optional<Failure> failure = {};  // set when Failed or Refused
};

/// The report of a run refused before it made anything.
RunReport refused(const GenerationSettings& settings, Failure failure);

}  // namespace run

/// What the worker of a run hands back once it has finished.
struct RunOutcome {
    std::int64_t lines_written = 0;
    std::optional<RunFailure> failure;
    std::optional<registry::RegisterError> register_failure;  // how the register failed the run
    int sheets = 0;  // worksheets of an Excel output; 0 for other outputs
};

/// What the caller keeps of a run while it generates.
struct RunRecord {
    Text quantity_text;
    std::int64_t quantity = 0;
    std::string output_path;
    platform::ClockReading started_at;
    std::int64_t batch = 0;  // the run's batch in the register; 0 when it registers nothing
};

/// Notes the end time and puts the run's end into its report: a failure of the output or
/// the register, a run stopped short of its quantity, or the completed run with its file's
/// size. `replaced` counts the lines the register made the run redraw.
run::RunReport report_run_end(const RunRecord& record, const RunOutcome& outcome,
                              std::int64_t replaced, const RunServices& services);

}  // namespace marvanel
