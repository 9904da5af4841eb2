// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "core/controls.h"
#include "core/generation_settings.h"
#include "core/repeat_gate.h"
#include "run/code_file.h"
#include "run/run_environment.h"

namespace marvanel {

/// How far a run has come; shared by the thread that generates and the one that watches.
struct RunProgress {
    std::atomic<std::int64_t> lines_written{0};
    std::atomic<bool> stop_requested{false};
    std::atomic<bool> generated{false};  // the last block is written, or the run stopped
};

/// A run that passed its checks, with its file open.
struct PreparedRun {
    GenerationSettings settings;
    RunOutput output;
    std::unique_ptr<RepeatGate> gate;  // none when lines are distinct by construction
};

/// Puts the in-progress text into the status line.
void show_run_started(Controls& controls, std::string_view quantity_text);

/// Step 1, on the window's thread: the in-progress text, the snapshot, every check, the data
/// folder and the file. A refused run shows why in the status line and makes nothing.
std::optional<PreparedRun> prepare_run(RunEnvironment& env);

/// Step 2, on any thread: generates the lines into the file until done or asked to stop,
/// whole blocks only. Touches no control.
void generate_run(PreparedRun& run, RunEnvironment& env, RunProgress& progress);

/// Step 3, on the window's thread: closes the file and reports what really happened; only a
/// complete run's file is handed to the desktop.
RunEnd finish_run(PreparedRun& run, RunEnvironment& env, const RunProgress& progress);

/// The generate action, all three steps on this thread. Failed when the run was refused.
RunEnd run_generation(RunEnvironment& env);

}  // namespace marvanel
