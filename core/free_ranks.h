// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

namespace marvanel {

/// The ranks 0..count-1 of a code space, each free or taken, with a count of the free ones
/// per 512 ranks in a Fenwick tree, so the n-th free rank is found in logarithmic time.
class FreeRanks {
  public:
    /// Bytes the set takes for `count` ranks: 17 bits per 128 ranks.
    static std::uint64_t bytes_for(std::uint64_t count);

    /// All free. Throws std::bad_alloc when the memory cannot be had.
    explicit FreeRanks(std::uint64_t count);

    /// Takes the rank; false when it was taken already.
    bool take(std::uint64_t rank);

    /// How many ranks are still free.
    std::uint64_t free_count() const { return free_; }

    /// The free rank with `n` free ranks below it; n must be below free_count().
    std::uint64_t nth_free(std::uint64_t n) const;

  private:
    static constexpr std::uint64_t words_per_block = 8;

    std::vector<std::uint64_t> taken_;  // one bit per rank; ranks past the count are taken
    std::vector<std::uint32_t> tree_;   // Fenwick tree of free ranks per block, from 1
    std::uint64_t free_;
};

}  // namespace marvanel
