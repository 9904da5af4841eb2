// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

#include "core/controls.h"

#include "generation/run_environment.h"

namespace marvanel {

/// Hands an existing file or folder to the desktop; when it is missing or the desktop could
/// not open it, the status line says so with `shown` (GBK), the path as a person reads it.
/// True when the desktop took it.
bool open_in_desktop(const std::string& path, std::string_view shown, const RunServices& services,
                     Controls& controls);

/// The browse action: makes the data folder under `data_parent` if needed and hands it to
/// the desktop; a failure shows in the status line.
bool open_data_folder(const std::string& data_parent, const RunServices& services,
                      Controls& controls);

}  // namespace marvanel
