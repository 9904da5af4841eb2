// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace marvanel::registry {

/// Hashes a block holds at the most.
inline constexpr std::size_t block_entries = 2048;
/// Runs a level holds before they are merged into one run of the next level.
inline constexpr int runs_per_level = 8;

/// Where a code was issued, as a block keeps it: batch << 32 | line. Throws RegisterError
/// for a batch or line that does not fit.
std::uint64_t place_of(std::int64_t batch, std::int64_t line);
inline std::int64_t batch_of(std::uint64_t place) {
    return static_cast<std::int64_t>(place >> 32);
}
inline std::int64_t line_of(std::uint64_t place) {
    return static_cast<std::int64_t>(place & 0xffff'ffffu);
}

/// A block's `first` column: its first hash with the top bit flipped, so SQLite's signed
/// order is the hashes' unsigned order.
inline std::int64_t stored_first(std::uint64_t hash) {
    return static_cast<std::int64_t>(hash ^ (std::uint64_t{1} << 63));
}
inline std::uint64_t hash_of_first(std::int64_t first) {
    return static_cast<std::uint64_t>(first) ^ (std::uint64_t{1} << 63);
}

/// The 64-bit words of a blob, stored little-endian, into `words`.
void read_words(std::span<const unsigned char> blob, std::vector<std::uint64_t>& words);
/// The word at `index` of such a blob.
std::uint64_t word_at(std::span<const unsigned char> blob, std::size_t index);
/// The words as a blob, into `blob`.
void write_words(std::span<const std::uint64_t> words, std::vector<unsigned char>& blob);

/// The first position at or after `from` whose value is not below `value` (`upper`: above
/// it), found by galloping: cheap when the answer is near `from`, as in a merge-join.
std::size_t gallop(std::span<const std::uint64_t> values, std::size_t from, std::uint64_t value,
                   bool upper);

}  // namespace marvanel::registry
