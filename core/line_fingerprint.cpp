// SPDX-License-Identifier: MIT
#include "core/line_fingerprint.h"

// Inlined: the lines are short, and a call per line would cost more than the hash.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include "core/code_space.h"

namespace marvanel {
namespace {

// A bijection of 64-bit values that spreads neighbouring ranks across the whole range.
std::uint64_t mix(std::uint64_t x) {
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    return x ^ (x >> 31);
}

}  // namespace

LineFingerprint::LineFingerprint(const GenerationSettings& settings)
    : exact_(random_line_count(settings) != unlimited_lines) {
    if (!exact_) return;
    for (const RandomRun& run : zones_shape(settings).runs) {
        auto& values = value_tables_.emplace_back();
        values.fill(0);
        for (std::uint32_t i = 0; i < run.charset.draw_bound; ++i) {
            values[static_cast<unsigned char>(run.charset.characters[i])] =
                static_cast<std::uint8_t>(i);
        }
        runs_.push_back({run.offset, run.length, run.charset.draw_bound, value_tables_.size() - 1});
    }
}

std::uint64_t LineFingerprint::operator()(std::string_view line) const {
    if (!exact_) return XXH3_64bits(line.data(), line.size());
    // The line's rank among all lines of the layout, read as a mixed-radix number.
    std::uint64_t rank = 0;
    for (const RunDecoder& run : runs_) {
        for (std::size_t i = 0; i < run.length; ++i) {
            rank = rank * run.bound +
                   value_tables_[run.table][static_cast<unsigned char>(line[run.offset + i])];
        }
    }
    return mix(rank);
}

}  // namespace marvanel
