// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

#include "core/controls.h"
#include "settings/settings_file.h"
#include "settings/settings_table.h"

namespace marvanel {

/// Puts every stored option of the file, or its default, into its control (any Controls), in
/// the table's order. The file is read once, and a value it holds is never written back:
/// only the defaults of missing text keys are.
void load_stored_settings(Controls& controls, SettingsFile& file);

/// Puts every option a settings file's text holds, or its default, into its control, in the
/// table's order. Writes nothing itself.
void load_settings_text(Controls& controls, std::string_view content);

/// The 查询网址 template of CSV files and labels: [Register] CheckUrl of a settings file's
/// text, "{code}" standing for the code; empty when it has none.
Text stored_check_url(std::string_view content);

/// Writes the one key of a save handler from its control's current state; a failed save
/// says so in the status line.
void run_save_handler(const SaveHandler& handler, Controls& controls, SettingsFile& file);

}  // namespace marvanel
