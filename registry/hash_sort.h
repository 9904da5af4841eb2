// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

namespace marvanel::registry {

/// A code of a claim by its hash, with where it stood in the claim.
struct SortedCode {
    std::uint64_t hash;
    std::uint64_t position;
};

/// Sorts by hash, equal hashes kept in the order they came in, so the first of two equal
/// codes stays first. A radix sort for large claims; `scratch` is reused between calls.
void sort_by_hash(std::vector<SortedCode>& codes, std::vector<SortedCode>& scratch);

}  // namespace marvanel::registry
