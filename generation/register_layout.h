// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "core/generation_settings.h"

namespace marvanel {

/// Equal for two runs exactly when their lines come from the same set of possible lines
/// (the quantity, the sequence start and the random mode aside); UTF-8.
std::string register_layout_key(const GenerationSettings& settings);

/// The layout as the register keeps it for a person to read, on one line; UTF-8.
std::string register_layout_text(const GenerationSettings& settings);

}  // namespace marvanel
