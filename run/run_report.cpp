// SPDX-License-Identifier: MIT
#include "run/run_report.h"

#include "platform/app_folders.h"
#include "platform/gbk_encoding.h"
#include "run/data_folder.h"
#include "run/status_texts.h"
#include "run/time_text.h"

namespace marvanel {
namespace {

// Beside the program the file is named from there, so the text fits the status line.
std::string shown_output(const std::string& path, const RunEnvironment& env) {
    const std::string prefix = env.data_parent + "/";
    return env.beside_program && path.starts_with(prefix) ? path.substr(prefix.size())
                                                          : platform::shown_path(path);
}

}  // namespace

RunEnd report_run_end(const RunRecord& record, const RunOutcome& outcome, RunEnvironment& env) {
    const platform::ClockReading ended_at = env.services.now();
    if (outcome.failure) {
        const platform::OsError& error = outcome.failure->error;
        env.controls.set_status(run_failed_text(outcome.failure->step,
                                                platform::utf8_to_gbk(error.path),
                                                platform::utf8_to_gbk(error.reason())));
        return RunEnd::Failed;  // never hand the desktop a file that was not written
    }
    const std::int64_t seconds = elapsed_seconds(record.started_at, ended_at);
    if (outcome.lines_written < record.quantity) {
        env.controls.set_status(run_stopped_text(
            outcome.lines_written, seconds,
            platform::utf8_to_gbk(shown_output(record.output_path, env))));
        return RunEnd::Stopped;
    }
    env.controls.set_status(run_finished_text(
        record.quantity_text, seconds,
        env.beside_program
            ? Text()
            : platform::utf8_to_gbk(platform::shown_path(data_folder_path(env.data_parent)))));
    if (env.services.shell_open) env.services.shell_open(record.output_path);
    return RunEnd::Completed;
}

}  // namespace marvanel
