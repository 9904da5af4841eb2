// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "core/generation_settings.h"
#include "core/random_source.h"
#include "core/text.h"

namespace marvanel {

/// Takes the bytes of one block of lines (each ending in CR LF); may be handed an empty block.
using BlockWriter = std::function<void(std::string_view block)>;

/// Lines gathered before a block is handed on.
inline constexpr std::int32_t lines_per_block = 100;

/// Characters of the decimal text of start + quantity, the sum taken without wrap-around.
std::int32_t number_width(const GenerationSettings& settings);

/// The number's decimal text, zeros put in front of the whole text up to `width`.
Text pad_sequence_number(std::int32_t number, std::int32_t width);

/// Appends line `line` (1-based) without its line end to `out`.
void append_code_line(Text& out, const GenerationSettings& settings, std::int32_t line,
                      std::int32_t width, RandomSource& random);

/// Line `line` (1-based) without its line end.
Text build_code_line(const GenerationSettings& settings, std::int32_t line, std::int32_t width,
                     RandomSource& random);

/// Builds lines 1..quantity and hands them on in blocks: 1-99, then 100 at a time, then the
/// rest, and always one final call with whatever is left.
void generate_codes(const GenerationSettings& settings, RandomSource& random,
                    const BlockWriter& write_block);

}  // namespace marvanel
