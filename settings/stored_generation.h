// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

#include "core/generation_settings.h"

namespace marvanel {

/// The settings a run takes from a settings file's text (GBK), read straight from it: the
/// same value the window's controls give once that file is loaded into them.
GenerationSettings stored_generation_settings(std::string_view content);

/// The stored file format, as a position in items::file_formats.
int stored_file_format(std::string_view content);

/// True when the file asks for runs to claim their codes in the register.
bool stored_register_codes(std::string_view content);

}  // namespace marvanel
