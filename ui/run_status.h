// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

#include "core/text.h"
#include "platform/app_folders.h"
#include "generation/run_environment.h"
#include "generation/run_report.h"
#include "generation/status_texts.h"

namespace marvanel::ui {

/// The largest finished file handed to the desktop: a bigger one would tie it up.
inline constexpr std::uint64_t desktop_open_limit = 10 * 1024 * 1024;

/// Hands a completed run's file to the desktop unless it is larger than desktop_open_limit;
/// what became of it.
FileHandOff hand_to_desktop(const run::RunReport& report, const RunServices& services);

/// The status line (GBK) for a run's end: the completion text with its file and what became
/// of it on the desktop, the stopped text with the lines really written, or why the run
/// failed or was refused.
Text run_status_text(const run::RunReport& report, const platform::AppFolders& folders,
                     FileHandOff hand_off);

}  // namespace marvanel::ui
