// SPDX-License-Identifier: MIT
#include "run/run_report.h"

#include "platform/app_folders.h"
#include "platform/gbk_encoding.h"
#include "run/status_texts.h"
#include "run/time_text.h"

namespace marvanel {
namespace {

// Beside the program the file is named from there, so the text fits the status line.
std::string shown_output(const std::string& path, const RunEnvironment& env) {
    if (path == standard_output) {
        return env.language == Language::Chinese ? "标准输出" : "standard output";
    }
    // Example: with data_parent "/x", the path "/x/data/key1.txt" shows as "data/key1.txt".
    const std::string prefix = env.data_parent + "/";
    return env.beside_program && path.starts_with(prefix) ? path.substr(prefix.size())
                                                          : platform::shown_path(path);
}

}  // namespace

// Checked in order: an output failure, then a register failure, then a short line count (stopped),
// else completed. Each branch sets the status line once and returns its RunEnd.
RunEnd report_run_end(const RunRecord& record, const RunOutcome& outcome, RunEnvironment& env) {
    // Read before the file is handed to the desktop, so the elapsed seconds leave that out.
    const platform::ClockReading ended_at = env.services.now();
    if (outcome.failure) {
        const platform::OsError& error = outcome.failure->error;
        Text status =
            run_failed_text(outcome.failure->step, platform::utf8_to_gbk(error.path), error.code,
                            platform::utf8_to_gbk(error.reason()), env.language);
        // A failed write leaves the lines before it, whole: say how many.
        if (outcome.failure->step == FailedStep::WriteFile) {
            status += lines_kept_text(outcome.lines_written, env.language);
        }
        env.controls.set_status(status);
        return RunEnd::Failed;  // never hand the desktop a file that was not written
    }
    // Reached only when the output itself did not fail; the status still gives the lines written.
    if (outcome.register_failure) {
        env.controls.set_status(register_failed_text(*outcome.register_failure,
                                                     outcome.lines_written, env.language));
        return RunEnd::Failed;
    }
    const std::int64_t seconds = elapsed_seconds(record.started_at, ended_at);
    // Reaching this point with fewer lines than asked means the run was stopped rather than
    // failed.
    if (outcome.lines_written < record.quantity) {
        Text status = run_stopped_text(
            outcome.lines_written, seconds,
            platform::utf8_to_gbk(shown_output(record.output_path, env)), record.batch,
            env.language);
        // The sheet count is added only when the workbook holds more than one.
        if (outcome.sheets > 1) status += sheets_text(outcome.sheets, env.language);
        env.controls.set_status(status);
        return RunEnd::Stopped;
    }
    const Text shown = platform::utf8_to_gbk(shown_output(record.output_path, env));
    // An unknown size counts as 0: never TooLarge, so the desktop is still asked.
    const std::uint64_t size = env.services.file_size(record.output_path).value_or(0);
    FileHandOff hand_off = FileHandOff::Opened;
    if (size > desktop_open_limit) {
        hand_off = FileHandOff::TooLarge;
    } else if (env.services.shell_open && !env.services.shell_open(record.output_path)) {
        hand_off = FileHandOff::OpenFailed;
    }
    Text status = run_finished_text(record.quantity_text, seconds, hand_off, shown, size,
                                    record.batch, env.language);
    if (outcome.sheets > 1) status += sheets_text(outcome.sheets, env.language);
    env.controls.set_status(status);
    return RunEnd::Completed;
}

}  // namespace marvanel
