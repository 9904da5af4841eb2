// SPDX-License-Identifier: MIT
#include "registry/hash_sort.h"

#include <algorithm>
#include <utility>

namespace marvanel::registry {
namespace {

constexpr int digit_bits = 16;
constexpr std::size_t buckets = std::size_t{1} << digit_bits;
// Below this the buckets cost more than a comparison sort.
constexpr std::size_t radix_from = 1 << 14;

}  // namespace

void sort_by_hash(std::vector<SortedCode>& codes, std::vector<SortedCode>& scratch) {
    if (codes.size() < radix_from) {
        std::stable_sort(codes.begin(), codes.end(),
                         [](const SortedCode& a, const SortedCode& b) { return a.hash < b.hash; });
        return;
    }
    // Least significant digit first: each pass is stable, so the last leaves equal hashes
    // in their first order.
    scratch.resize(codes.size());
    std::vector<std::uint64_t> starts(buckets);
    for (int shift = 0; shift < 64; shift += digit_bits) {
        std::fill(starts.begin(), starts.end(), 0);
        for (const SortedCode& code : codes) ++starts[(code.hash >> shift) & (buckets - 1)];
        std::uint64_t at = 0;
        for (std::uint64_t& start : starts) at += std::exchange(start, at);
        for (const SortedCode& code : codes) {
            scratch[starts[(code.hash >> shift) & (buckets - 1)]++] = code;
        }
        codes.swap(scratch);
    }
}

}  // namespace marvanel::registry
