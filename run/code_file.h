// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/local_clock.h"
#include "platform/os_error.h"
#include "platform/shared_file.h"
#include "run/run_environment.h"
#include "run/status_texts.h"

namespace marvanel {

/// The first thing that went wrong with a run's output.
struct RunFailure {
    FailedStep step;
    platform::OsError error;
};

/// One run's code file, from open to finish.
struct RunOutput {
    std::string code_path;           // file-system path (UTF-8)
    platform::SharedFile code_file;  // not open when opening failed
    platform::ClockReading started_at;
    std::optional<RunFailure> failure;
    std::string converted;  // a block in another output form; reused from block to block
};

/// run_dir + "/data/", with its trailing separator.
std::string data_folder_path(const std::string& run_dir);

/// Creates the data folder when it is not a directory; returns its path and any failure.
std::string ensure_data_folder(const std::string& run_dir, std::optional<RunFailure>& failure);

/// Notes the start time and opens where the run writes: (creating the data folder) the
/// file data/key<time>.txt, or the environment's output file or standard output.
RunOutput open_code_file(const RunEnvironment& env);

/// How a run ended.
enum class RunEnd { Completed, Stopped, Failed };

/// Writes one block at the file's end; true when its bytes are in the file. Nothing to do
/// (and true) for an empty block; false when there is no file.
bool append_to_code_file(RunOutput& output, std::string_view block, const RunEnvironment& env);

/// Notes the end time, closes the file and reports in the status line: a failure, a run
/// stopped short of `quantity` with the lines really written, or the completed run, whose
/// file is then handed to the desktop.
RunEnd finish_code_file(RunOutput& output, std::string_view quantity_text, std::int64_t quantity,
                        std::int64_t lines_written, RunEnvironment& env);

/// The browse action: makes the data folder if needed and hands it to the desktop.
void open_data_folder(RunEnvironment& env);

}  // namespace marvanel
