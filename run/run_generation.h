// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

#include "core/controls.h"
#include "core/random_source.h"
#include "run/run_environment.h"

namespace marvanel {

/// Puts the in-progress text into the status line.
void show_run_started(Controls& controls, std::string_view quantity_text);

/// Handles window events until more than 10 ms have passed, so the status line repaints.
void pause_for_repaint(Controls& controls, TickCounter tick);

/// The generate action: status, pause, snapshot, open, generate, finish.
void run_generation(RunEnvironment& env);

}  // namespace marvanel
