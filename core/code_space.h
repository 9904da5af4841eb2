// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/generation_settings.h"
#include "core/zone_text.h"

namespace marvanel {

/// Stands for "more than any quantity": the count did not fit in 64 bits.
inline constexpr std::uint64_t unlimited_lines = std::numeric_limits<std::uint64_t>::max();

/// One zone's random characters in a line: where they start after the sequence part, how
/// many there are, and the charset they come from.
struct RandomRun {
    std::size_t offset;
    std::size_t length;
    Charset charset;
};

/// The layout of the zones of a line, the same for every line of a run.
struct ZonesShape {
    std::vector<RandomRun> runs;  // zones that draw nothing are left out
    std::size_t bytes = 0;        // everything after the sequence part
};

/// Where each zone's random characters stand, and how long the zones are together.
ZonesShape zones_shape(const GenerationSettings& settings);

/// True when no two lines of a run can be equal: the sequence part numbers them, and a run
/// is far shorter than the 2^32 numbers before they wrap.
bool lines_distinct_by_construction(const GenerationSettings& settings);

/// How many different random parts a line can have: the product of bound^length over the
/// selected zones that draw; unlimited_lines when that does not fit in 64 bits.
std::uint64_t random_line_count(const GenerationSettings& settings);

/// log2 of the number of different random parts a line can have: the strength of a code
/// against guessing, in bits; 0 when nothing is drawn. A check character adds nothing.
double random_part_bits(const GenerationSettings& settings);

/// 2^bits for people: the whole number below a million ("100"), above it one decimal and a
/// power of ten joined by `times` ("1.0" + times + "10^16").
std::string code_count_text(double bits, std::string_view times);

/// The most lines a run of this layout can make without a repeat.
std::uint64_t most_distinct_lines(const GenerationSettings& settings);

/// Bytes of one line without its sequence number and line end (its check character
/// included); the same for every line.
std::uint64_t fixed_line_bytes(const GenerationSettings& settings);

/// Bytes a run of `settings.quantity` lines writes, each line end `line_end_bytes` long.
std::uint64_t code_file_bytes(const GenerationSettings& settings, std::uint64_t line_end_bytes = 2);

}  // namespace marvanel
