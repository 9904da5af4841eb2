// SPDX-License-Identifier: MIT
#include "run/code_file.h"

#include "platform/app_folders.h"
#include "platform/directory.h"
#include "platform/gbk_encoding.h"
#include "run/time_text.h"

namespace marvanel {
namespace {

// Only the first failure is kept, so the status names the step that went wrong first and later
// errors are dropped.
void note_failure(std::optional<RunFailure>& failure, FailedStep step, platform::OsError error) {
    if (!failure) failure = RunFailure{step, std::move(error)};
}

}  // namespace

std::string data_folder_path(const std::string& run_dir) {
    return run_dir + "/data/";
}

// The folder path is returned even when it could not be made; the failure is noted, and the later
// open is left to fail on that path.
std::string ensure_data_folder(const std::string& run_dir, std::optional<RunFailure>& failure) {
    const std::string folder = data_folder_path(run_dir);
    if (!platform::is_directory(folder)) {
        if (auto error = platform::create_directory(run_dir + "/data")) {
            note_failure(failure, FailedStep::CreateFolder, std::move(*error));
        }
    }
    return folder;
}

RunOutput open_code_file(const RunEnvironment& env) {
    RunOutput output;
    output.started_at = env.services.now();
    // An empty output path means a file named from the start time in the data folder; any other
    // path, standard_output included, is used as given.
    if (env.output_path.empty()) {
        const std::string folder = ensure_data_folder(env.run_dir, output.failure);
        // The name is GBK like every text; file names on this system are UTF-8.
        const Text name = "key" + format_time_text(output.started_at) + ".txt";
        output.code_path = folder + platform::gbk_to_utf8(name);
    } else {
        output.code_path = env.output_path;
    }
    auto opened = output.code_path == standard_output ? platform::open_standard_output()
                                                      : platform::open_shared(output.code_path);
    // On failure code_file stays closed, so every later append returns false without writing.
    if (auto* file = std::get_if<platform::SharedFile>(&opened)) {
        output.code_file = std::move(*file);
    } else {
        note_failure(output.failure, FailedStep::OpenFile, std::get<platform::OsError>(opened));
    }
    return output;
}

bool append_to_code_file(RunOutput& output, std::string_view block, const RunEnvironment& env) {
    // No failure is noted here: a file that never opened already has its open failure on record.
    if (!output.code_file.is_open()) return false;
    if (block.empty()) return true;
    if (env.form.utf8 || env.form.lf) {
        // The buffer lives in the output and is reused for each block; block then views it, which
        // holds only until the next conversion.
        std::string& converted = output.converted;
        if (env.form.utf8) {
            converted = platform::gbk_to_utf8(block);
        } else {
            converted.assign(block);
        }
        if (env.form.lf) std::erase(converted, '\r');  // a code line holds no CR of its own
        block = converted;
    }
    // A failed block is noted; the next one is tried all the same.
    if (auto error = env.services.append(output.code_file, block)) {
        note_failure(output.failure, FailedStep::WriteFile, std::move(*error));
        return false;
    }
    return true;
}

RunEnd finish_code_file(RunOutput& output, std::string_view quantity_text, std::int64_t quantity,
                        std::int64_t lines_written, RunEnvironment& env) {
    const platform::ClockReading ended_at = env.services.now();
    // The file is closed before any status is chosen, so a close error still turns the end into a
    // failure.
    if (auto error = output.code_file.close()) {
        note_failure(output.failure, FailedStep::WriteFile, std::move(*error));
    }
    if (output.failure) {
        const platform::OsError& error = output.failure->error;
        env.controls.set_status(run_failed_text(output.failure->step,
                                                platform::utf8_to_gbk(error.path),
                                                platform::utf8_to_gbk(error.reason())));
        return RunEnd::Failed;  // never hand the desktop a file that was not written
    }
    const std::int64_t seconds = elapsed_seconds(output.started_at, ended_at);
    // Fewer lines than the quantity means the run was stopped, which is reported before the
    // completed case.
    if (lines_written < quantity) {
        // Beside the program the file is named from there, so the text fits the status line.
        const std::string prefix = env.run_dir + "/";
        // For example, run_dir "/a/run" and code path "/a/run/data/x.txt" show as "data/x.txt"; a
        // path elsewhere is shown in full.
        const std::string where = env.beside_program && output.code_path.starts_with(prefix)
                                      ? output.code_path.substr(prefix.size())
                                      : platform::shown_path(output.code_path);
        env.controls.set_status(
            run_stopped_text(lines_written, seconds, platform::utf8_to_gbk(where)));
        return RunEnd::Stopped;
    }
    // Beside the program no folder is named in the text; otherwise the data folder's shown path
    // is.
    env.controls.set_status(run_finished_text(
        quantity_text, seconds,
        env.beside_program
            ? Text()
            : platform::utf8_to_gbk(platform::shown_path(data_folder_path(env.run_dir)))));
    // Only a completed run hands its file to the desktop, and only when a shell_open service is
    // given.
    if (env.services.shell_open) env.services.shell_open(output.code_path);
    return RunEnd::Completed;
}

void open_data_folder(RunEnvironment& env) {
    std::optional<RunFailure> ignored;  // the desktop says so itself when the folder is missing
    // The folder may exist already; either way its path is handed to the desktop.
    const std::string folder = ensure_data_folder(env.run_dir, ignored);
    if (env.services.shell_open) env.services.shell_open(folder);
}

}  // namespace marvanel
