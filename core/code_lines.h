// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string_view>

#include "core/generation_settings.h"
#include "core/line_gate.h"
#include "core/random_source.h"
#include "core/secure_random.h"
#include "core/text.h"

namespace marvanel {

/// Takes one block of `lines` lines, each ending in CR LF (the block may be empty); returns
/// false to end the run after it. It may take the block's bytes by swapping in a buffer of
/// its own, which the next block is built in.
using BlockWriter = std::function<bool(Text& block, std::int32_t lines)>;

/// Lines gathered before a block is handed on.
inline constexpr std::int32_t lines_per_block = 100;

/// The sources of a run. In exact mode `secure` draws the replacements of repeated lines.
struct LineSources {
    RandomMode mode = RandomMode::Exact;
    RandomSource* exact = nullptr;
    SecureRandom* secure = nullptr;
};

/// Characters of the decimal text of start + quantity, the sum taken without wrap-around.
std::int32_t number_width(const GenerationSettings& settings);

/// The number's decimal text, zeros put in front of the whole text up to `width`.
Text pad_sequence_number(std::int32_t number, std::int32_t width);

/// Line `line` (1-based) without its line end.
Text build_code_line(const GenerationSettings& settings, std::int32_t line, std::int32_t width,
                     RandomSource& random);

/// Line 1 as a run of this layout makes it, its sequence number and padding included, the
/// random characters drawn from `random`: drawing it leaves the exact source untouched.
Text build_sample_line(const GenerationSettings& settings, SecureRandom& random);

/// Line `line` (1-based) with its own sequence number, the random characters drawn from
/// `random`: a fresh line in place of one that may not be written.
Text build_secure_line(const GenerationSettings& settings, std::int32_t line, std::int32_t width,
                       SecureRandom& random);

/// Builds lines 1..quantity and hands them on in blocks: 1-99, then 100 at a time, then the
/// rest, and one final call with whatever is left. With a gate, every block passes it before
/// it is handed on, a turned-back line replaced by a fresh secure line. Returns the lines
/// handed on before the writer asked to stop or `stop` was requested.
std::int64_t generate_codes(const GenerationSettings& settings, const LineSources& sources,
                            LineGate* gate, const BlockWriter& write_block,
                            const std::stop_token& stop = {});

/// The lines of one block of a run: block 0 holds lines 1-99, block k lines 100k to
/// 100k + 99, the last block what is left.
struct BlockSpan {
    std::int64_t first = 1;  // 1-based
    std::int32_t lines = 0;
};

/// Block `index` (from 0) of a run of `quantity` lines; no lines past the last block.
BlockSpan block_span(std::int64_t index, std::int64_t quantity);

/// Appends the block's lines, each ending in CR LF, drawn from the secure source. Lines of
/// the secure mode do not depend on each other, so blocks can be made on several threads.
void append_secure_block(Text& out, const GenerationSettings& settings, const BlockSpan& span,
                         std::int32_t width, SecureRandom& random);

/// The exact lines without any check, as they were always drawn.
std::int64_t generate_codes(const GenerationSettings& settings, RandomSource& random,
                            const BlockWriter& write_block);

}  // namespace marvanel
