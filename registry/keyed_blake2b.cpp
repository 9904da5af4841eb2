// SPDX-License-Identifier: MIT
#include "registry/keyed_blake2b.h"

#include <cstring>

namespace marvanel::registry {
namespace {

// Starting words: the state before the parameter word is folded in, and the lower half v[8..15] of
// every compression.
constexpr std::array<std::uint64_t, 8> iv = {
    0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1,
    0x510e527fade682d1, 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};

// The order in which each of the 12 rounds feeds the 16 message words to mix. Rows 10 and 11
// repeat rows 0 and 1.
constexpr std::uint8_t sigma[12][16] = {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
                                        {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
                                        {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4},
                                        {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
                                        {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13},
                                        {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
                                        {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11},
                                        {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
                                        {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5},
                                        {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
                                        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
                                        {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3}};

constexpr std::uint64_t key_bytes = 32;
constexpr std::uint64_t digest_bytes = 16;

// Only called with n of 16, 24, 32 or 63. An n of 0 would shift by 64, which C++ leaves undefined.
std::uint64_t rotr(std::uint64_t x, int n) {
    return x >> n | x << (64 - n);
}

// Reads eight bytes least significant first, so the words come out the same on any host byte
// order.
std::uint64_t load64(const unsigned char* p) {
    std::uint64_t x = 0;
    for (int k = 7; k >= 0; --k) x = x << 8 | p[k];
    return x;
}

[[gnu::always_inline]] inline void mix(std::uint64_t* v, int a, int b, int c, int d,
                                       std::uint64_t x, std::uint64_t y) {
    v[a] = v[a] + v[b] + x;
    v[d] = rotr(v[d] ^ v[a], 32);
    v[c] = v[c] + v[d];
    v[b] = rotr(v[b] ^ v[c], 24);
    v[a] = v[a] + v[b] + y;
    v[d] = rotr(v[d] ^ v[a], 16);
    v[c] = v[c] + v[d];
    v[b] = rotr(v[b] ^ v[c], 63);
}

// The codes the four-lane path takes: 1 to 128 bytes, so each fits one zero-padded last block
// after the key block.
bool lane_fits(std::string_view code) {
    return !code.empty() && code.size() <= KeyedBlake2b::block_bytes;
}

}  // namespace

// Compresses one 128-byte block into h. counter is the total number of bytes hashed up to the end
// of this block, key block included, and last marks the final block. block must have 128 readable
// bytes.
void blake2b_compress(std::array<std::uint64_t, 8>& h, const unsigned char* block,
                      std::uint64_t counter, bool last) {
    std::uint64_t m[16];
    for (int k = 0; k < 16; ++k) m[k] = load64(block + 8 * k);
    std::uint64_t v[16];
    for (int k = 0; k < 8; ++k) {
        v[k] = h[k];
        v[k + 8] = iv[k];
    }
    v[12] ^= counter;  // the high word of the counter stays 0: codes are short
    // Inverting v[14] marks the final block, so the same bytes give a different state as a last
    // block than as a middle one.
    if (last) v[14] = ~v[14];
#pragma GCC unroll 12
    for (const auto& s : sigma) {
        mix(v, 0, 4, 8, 12, m[s[0]], m[s[1]]);
        mix(v, 1, 5, 9, 13, m[s[2]], m[s[3]]);
        mix(v, 2, 6, 10, 14, m[s[4]], m[s[5]]);
        mix(v, 3, 7, 11, 15, m[s[6]], m[s[7]]);
        mix(v, 0, 5, 10, 15, m[s[8]], m[s[9]]);
        mix(v, 1, 6, 11, 12, m[s[10]], m[s[11]]);
        mix(v, 2, 7, 8, 13, m[s[12]], m[s[13]]);
        mix(v, 3, 4, 9, 14, m[s[14]], m[s[15]]);
    }
    // The new state is the old one mixed with both halves of the working vector; this feed-forward
    // is what hash() and hash_long() read h[0] from.
    for (int k = 0; k < 8; ++k) h[k] ^= v[k] ^ v[k + 8];
}

KeyedBlake2b::KeyedBlake2b(std::span<const unsigned char, 32> key) {
    keyed_ = iv;
    // BLAKE2b's parameter block puts the digest length in byte 0, the key length in byte 1, and
    // fanout and depth of 1 in bytes 2 and 3. Here that gives 0x01012010.
    keyed_[0] ^= 0x01010000 ^ key_bytes << 8 ^ digest_bytes;
    unsigned char block[block_bytes] = {};
    std::memcpy(block, key.data(), key.size());
    // The zero-padded key block is compressed twice from the same start. As a last block it gives
    // the hash of an empty code; as a non-last block it gives the state every other code continues
    // from.
    std::array<std::uint64_t, 8> empty = keyed_;
    blake2b_compress(empty, block, block_bytes, true);
    empty_ = empty[0];
    blake2b_compress(keyed_, block, block_bytes, false);
}

std::uint64_t KeyedBlake2b::hash(std::string_view code) const {
    if (code.empty()) return empty_;
    if (code.size() > block_bytes) return hash_long(code);
    unsigned char block[block_bytes] = {};
    std::memcpy(block, code.data(), code.size());
    std::array<std::uint64_t, 8> h = keyed_;
    // The counter counts the key block too: a 5-byte code is compressed, zero-padded, with counter
    // 128 + 5 = 133.
    blake2b_compress(h, block, block_bytes + code.size(), true);
    return h[0];
}

std::uint64_t KeyedBlake2b::hash_long(std::string_view code) const {
    std::array<std::uint64_t, 8> h = keyed_;
    std::uint64_t counter = block_bytes;
    const auto* bytes = reinterpret_cast<const unsigned char*>(code.data());
    std::size_t left = code.size();
    // The test is strictly greater, so the last block keeps 1 to 128 bytes and always gets the
    // last flag. For example, 300 bytes give full blocks at counters 256 and 384, then a last
    // block of 44 bytes at counter 428.
    for (; left > block_bytes; left -= block_bytes, bytes += block_bytes) {
        counter += block_bytes;
        blake2b_compress(h, bytes, counter, false);
    }
    unsigned char block[block_bytes] = {};
    std::memcpy(block, bytes, left);
    blake2b_compress(h, block, counter + left, true);
    return h[0];
}

bool KeyedBlake2b::avx2_available() {
    // Asked once; a function-local static is initialised only once, even with several threads.
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}

void KeyedBlake2b::hash_many(std::span<const std::string_view> codes, std::span<std::uint64_t> out,
                             bool allow_avx2) const {
    const bool lanes = allow_avx2 && avx2_available();
    unsigned char blocks[4][block_bytes] = {};
    const unsigned char* block_of[4] = {blocks[0], blocks[1], blocks[2], blocks[3]};
    std::uint64_t counters[4] = {block_bytes, block_bytes, block_bytes, block_bytes};
    std::size_t lane_of[4] = {};
    int filled = 0;
    const auto flush = [&] {
        std::uint64_t four[4];
        blake2b_last_four_avx2(keyed_, block_of, counters, four);
        // lane_of sends each lane's result to its code's index, so codes hashed in place in
        // between keep their positions.
        for (int lane = 0; lane < filled; ++lane) out[lane_of[lane]] = four[lane];
        filled = 0;
    };
    for (std::size_t k = 0; k < codes.size(); ++k) {
        // out must be at least as long as codes. Empty codes and codes over 128 bytes are hashed
        // one at a time even when AVX2 is there.
        if (!lanes || !lane_fits(codes[k])) {
            out[k] = hash(codes[k]);
            continue;
        }
        // A lane is zeroed before copying, because a longer earlier code may have left bytes
        // behind in it.
        std::memset(blocks[filled], 0, block_bytes);
        std::memcpy(blocks[filled], codes[k].data(), codes[k].size());
        counters[filled] = block_bytes + codes[k].size();
        lane_of[filled++] = k;
        if (filled == 4) flush();
    }
    if (filled > 0) flush();  // the idle lanes' results are dropped
}

}  // namespace marvanel::registry
