// SPDX-License-Identifier: MIT
#pragma once

#include "core/controls.h"
#include "settings/settings_file.h"
#include "settings/settings_table.h"

namespace marvanel {

/// Puts every stored option, or its default, into its control, in the table's order.
void load_settings_into_window(Controls& controls, const SettingsFile& file);

/// Writes the one key of a save handler from its control's current state.
void run_save_handler(const SaveHandler& handler, const Controls& controls,
                      const SettingsFile& file);

}  // namespace marvanel
