// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace marvanel::registry {

/// BLAKE2b with a 32-byte key and a 16-byte digest, of which the register keeps the first
/// 8 bytes read little-endian. The key block is compressed once; a code of 1 to 128 bytes
/// then costs one compression, and codes are hashed four at a time where the CPU can.
class KeyedBlake2b {
  public:
    static constexpr std::size_t block_bytes = 128;

    /// The state after the key block, for this 32-byte key.
    explicit KeyedBlake2b(std::span<const unsigned char, 32> key);

    /// The hash of one code.
    std::uint64_t hash(std::string_view code) const;

    /// The hashes of many codes into `out` (as long as `codes`); four lanes with AVX2 when
    /// `allow_avx2` and the CPU has it, one at a time otherwise.
    void hash_many(std::span<const std::string_view> codes, std::span<std::uint64_t> out,
                   bool allow_avx2 = true) const;

    /// Whether this CPU runs the four-lane path.
    static bool avx2_available();

  private:
    std::uint64_t hash_long(std::string_view code) const;

    std::array<std::uint64_t, 8> keyed_{};  // after the key block, counter 128
    std::uint64_t empty_ = 0;               // an empty code: the key block is the last block
};

/// One BLAKE2b compression of `block` into `h`.
void blake2b_compress(std::array<std::uint64_t, 8>& h, const unsigned char* block,
                      std::uint64_t counter, bool last);

/// Four last-block compressions from the same state `h`, one per lane, each over its
/// 128-byte zero-padded block with its own counter; the first output word of each.
void blake2b_last_four_avx2(const std::array<std::uint64_t, 8>& h,
                            const unsigned char* const blocks[4], const std::uint64_t counters[4],
                            std::uint64_t out[4]);

}  // namespace marvanel::registry
