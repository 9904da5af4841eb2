// SPDX-License-Identifier: MIT
#include "core/free_ranks.h"

#include <bit>

namespace marvanel {
namespace {

std::uint64_t words_for(std::uint64_t count) {
    return (count + 63) / 64;
}

std::uint64_t blocks_for(std::uint64_t words) {
    return (words + 7) / 8;
}

// The position of the free (zero) bit of `word` with `n` free bits below it.
unsigned nth_zero_bit(std::uint64_t word, std::uint64_t n) {
    // Whole bytes are skipped while n reaches past their free bits. Within the byte, the n lowest
    // free bits are cleared and the next one is the answer. For word 0b0101 and n 1, the free bits
    // are 1 and 3, so 3 is returned.
    std::uint64_t zeros = ~word;
    unsigned shift = 0;
    for (;; shift += 8) {
        const auto in_byte = static_cast<std::uint64_t>(std::popcount((zeros >> shift) & 0xFFu));
        if (n < in_byte) break;
        n -= in_byte;
    }
    for (zeros >>= shift; n > 0; --n) zeros &= zeros - 1;
    return shift + static_cast<unsigned>(std::countr_zero(zeros));
}

}  // namespace

std::uint64_t FreeRanks::bytes_for(std::uint64_t count) {
    const std::uint64_t words = words_for(count);
    return words * sizeof(std::uint64_t) + (blocks_for(words) + 1) * sizeof(std::uint32_t);
}

FreeRanks::FreeRanks(std::uint64_t count)
    : taken_(words_for(count)), tree_(blocks_for(words_for(count)) + 1), free_(count) {
    // Ranks past count are marked taken so no search lands on them: for count 70 the second word
    // has bits 6 to 63 set.
    if (count % 64 != 0) taken_.back() = ~std::uint64_t{0} << (count % 64);
    const std::size_t blocks = tree_.size() - 1;
    for (std::size_t b = 0; b < blocks; ++b) {
        std::uint32_t free = 0;
        for (std::size_t w = b * words_per_block; w < taken_.size() && w < (b + 1) * 8; ++w) {
            free += static_cast<std::uint32_t>(64 - std::popcount(taken_[w]));
        }
        // Node b + 1 may already hold sums passed up from its children before its own block is
        // added.
        tree_[b + 1] += free;
        // Each node passes its sum on to its parent: the tree is built in one sweep.
        const std::size_t parent = (b + 1) + ((b + 1) & (~(b + 1) + 1));
        if (parent <= blocks) tree_[parent] += tree_[b + 1];
    }
}

bool FreeRanks::take(std::uint64_t rank) {
    std::uint64_t& word = taken_[rank / 64];
    const std::uint64_t bit = std::uint64_t{1} << (rank % 64);
    if (word & bit) return false;
    word |= bit;
    --free_;
    // Every node whose range covers the block loses one, walking up by the lowest set bit.
    for (std::size_t node = rank / 64 / words_per_block + 1; node < tree_.size();
         node += node & (~node + 1)) {
        --tree_[node];
    }
    return true;
}

std::uint64_t FreeRanks::nth_free(std::uint64_t n) const {
    // Down the tree to the block that holds it, then word by word.
    const std::size_t blocks = tree_.size() - 1;
    std::size_t block = 0;
    for (std::size_t step = std::bit_floor(blocks); step > 0; step /= 2) {
        // A node holding no more than n free ranks lies wholly before the target, so it is skipped
        // and its count taken off n; the step halves each round.
        if (block + step <= blocks && tree_[block + step] <= n) {
            block += step;
            n -= tree_[block];
        }
    }
    // block is now the index of the block holding the target, and n below free_count() means the
    // word scan finds it.
    for (std::size_t w = block * words_per_block;; ++w) {
        const auto free = static_cast<std::uint64_t>(64 - std::popcount(taken_[w]));
        if (n < free) return w * 64 + nth_zero_bit(taken_[w], n);
        n -= free;
    }
}

}  // namespace marvanel
