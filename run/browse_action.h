// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "run/run_environment.h"

namespace marvanel {

/// The browse action: makes the data folder under `data_parent` if needed and hands it to
/// the desktop.
void open_data_folder(const std::string& data_parent, const RunServices& services);

}  // namespace marvanel
