// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace marvanel {

/// A flat open-addressing set of 64-bit fingerprints, sized once for a known count.
class FingerprintSet {
  public:
    /// Bytes a set for `count` fingerprints takes: under 13 per fingerprint.
    static std::uint64_t bytes_for(std::uint64_t count);

    /// Throws std::bad_alloc when the memory cannot be had.
    explicit FingerprintSet(std::uint64_t count);
    ~FingerprintSet();
    FingerprintSet(const FingerprintSet&) = delete;
    FingerprintSet& operator=(const FingerprintSet&) = delete;

    /// Adds the fingerprint; false when it was already there.
    bool insert(std::uint64_t fingerprint);

    /// Starts loading the fingerprint's slot into the cache.
    void prefetch(std::uint64_t fingerprint) const {
        __builtin_prefetch(&slots_[home(fingerprint)]);
    }

  private:
    // Maps a fingerprint onto 0..capacity-1 by the high half of a 128-bit product.
    std::size_t home(std::uint64_t fingerprint) const {
        __extension__ using Wide = unsigned __int128;
        return static_cast<std::size_t>((static_cast<Wide>(fingerprint) * capacity_) >> 64);
    }

    struct Free {
        void operator()(std::uint64_t* p) const { std::free(p); }
    };

    std::size_t capacity_;
    std::size_t mapped_bytes_ = 0;  // non-zero when the table is a mapping of its own
    std::unique_ptr<std::uint64_t[], Free> slots_;  // 0 marks a free slot
    bool has_zero_ = false;
};

}  // namespace marvanel
