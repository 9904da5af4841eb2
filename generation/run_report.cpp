// SPDX-License-Identifier: MIT
#include "generation/run_report.h"

#include "generation/time_text.h"

namespace marvanel {
namespace run {

// A refused run made nothing, so lines, seconds, file, sheets and batch keep their zero or empty
// defaults; only the quantity is copied, as text and number, so the refusal can still be reported
// against what was asked.
RunReport refused(const GenerationSettings& settings, Failure failure) {
    RunReport report;
    report.end = RunEnd::Refused;
    report.quantity_text = settings.quantity_text;
    report.quantity = settings.quantity;
    report.failure = std::move(failure);
    return report;
}

}  // namespace run

namespace {

// WriteFile breaks out of the switch instead of returning inside it, so it and any value outside
// the three listed steps reach the single return below.
run::FailureKind kind_of(FailedStep step) {
    switch (step) {
        case FailedStep::CreateFolder: return run::FailureKind::CreateFolder;
        case FailedStep::OpenFile: return run::FailureKind::OpenFile;
        case FailedStep::WriteFile: break;
    }
    return run::FailureKind::WriteFile;
}

}  // namespace

run::RunReport report_run_end(const RunRecord& record, const RunOutcome& outcome,
                              std::int64_t replaced, const RunServices& services) {
    run::RunReport report;
    report.quantity_text = record.quantity_text;
    report.quantity = record.quantity;
    report.lines = outcome.lines_written;
    report.seconds = elapsed_seconds(record.started_at, services.now());
    report.file = record.output_path;
    report.sheets = outcome.sheets;
    report.batch = record.batch;
    report.replaced = replaced;
    // The checks run in this order: an output failure outranks a register failure, and either
    // outranks the line count. A run that wrote all 1000 of 1000 lines but lost its register still
    // ends Failed.
    if (outcome.failure) {
        report.end = run::RunEnd::Failed;
        report.failure = run::Failure{.kind = kind_of(outcome.failure->step),
                                      .path = outcome.failure->error.path,
                                      .os_error = outcome.failure->error};
    } else if (outcome.register_failure) {
        report.end = run::RunEnd::Failed;
        report.failure = run::Failure{.kind = run::FailureKind::Register,
                                      .register_error = outcome.register_failure};
    } else if (outcome.lines_written < record.quantity) {
        report.end = run::RunEnd::Stopped;
    } else {
        report.end = run::RunEnd::Complete;
        report.file_size = services.file_size(record.output_path).value_or(0);
    }
    return report;
}

}  // namespace marvanel
