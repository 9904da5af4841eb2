// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string_view>

#include "core/text.h"

namespace marvanel {

/// Reads the leading decimal number of a GBK text (full-width forms folded); 0 when none.
double text_to_number(std::string_view text);

/// Cuts toward zero and keeps the low 32 bits; 0 for non-finite values or |x| >= 2^63.
std::int32_t truncate_to_int32(double value);

/// "%d" of a 32-bit integer.
Text number_to_text(std::int32_t value);

/// "%.13g" of a double, with a point as the decimal mark whatever the locale.
Text number_to_text(double value);

/// Appends "%d" of a 64-bit integer without allocating beyond the target's growth.
void append_number(Text& out, std::int64_t value);

}  // namespace marvanel
