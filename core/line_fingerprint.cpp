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
    if (exact_) rank_.emplace(settings);
}

std::uint64_t LineFingerprint::operator()(std::string_view line) const {
    if (!exact_) return XXH3_64bits(line.data(), line.size());
    return mix((*rank_)(line));
}

}  // namespace marvanel
