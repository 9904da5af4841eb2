// SPDX-License-Identifier: MIT
// Built with -mavx2; called only when the CPU has it.
#include <immintrin.h>

#include "registry/keyed_blake2b.h"

namespace marvanel::registry {
namespace {

// The same round order as the scalar compression; the two tables must match for both paths to give
// the same hashes.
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

// The same starting words as the scalar path.
constexpr std::uint64_t iv[8] = {0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b,
                                 0xa54ff53a5f1d36f1, 0x510e527fade682d1, 0x9b05688c2b3e6c1f,
                                 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};

// Each 64-bit lane of a vector is one code's word.
[[gnu::always_inline]] inline __m256i rotr32(__m256i x) {
    // Swapping the two 32-bit halves of each 64-bit word is a rotation by 32.
    return _mm256_shuffle_epi32(x, _MM_SHUFFLE(2, 3, 0, 1));
}
[[gnu::always_inline]] inline __m256i rotr24(__m256i x) {
    // A rotation by a whole number of bytes done as one byte shuffle within each 64-bit word. The
    // shuffle works on each 128-bit half separately, so the pattern is given twice.
    const __m256i order = _mm256_setr_epi8(3, 4, 5, 6, 7, 0, 1, 2, 11, 12, 13, 14, 15, 8, 9, 10, 3,
                                           4, 5, 6, 7, 0, 1, 2, 11, 12, 13, 14, 15, 8, 9, 10);
    return _mm256_shuffle_epi8(x, order);
}
[[gnu::always_inline]] inline __m256i rotr16(__m256i x) {
    // Like rotr24: one byte shuffle per 64-bit word, with the pattern repeated for both 128-bit
    // halves.
    const __m256i order = _mm256_setr_epi8(2, 3, 4, 5, 6, 7, 0, 1, 10, 11, 12, 13, 14, 15, 8, 9, 2,
                                           3, 4, 5, 6, 7, 0, 1, 10, 11, 12, 13, 14, 15, 8, 9);
    return _mm256_shuffle_epi8(x, order);
}
[[gnu::always_inline]] inline __m256i rotr63(__m256i x) {
    // x + x is x shifted left by one. Or'd with the top bit moved down to bit 0, it is a rotation
    // right by 63.
    return _mm256_or_si256(_mm256_srli_epi64(x, 63), _mm256_add_epi64(x, x));
}

// Inlined, so the state stays in registers rather than going through memory per step.
[[gnu::always_inline]] inline void mix(__m256i* v, int a, int b, int c, int d, __m256i x,
                                       __m256i y) {
    // The same steps as the scalar mix, run on four independent codes at once.
    v[a] = _mm256_add_epi64(_mm256_add_epi64(v[a], v[b]), x);
    v[d] = rotr32(_mm256_xor_si256(v[d], v[a]));
    v[c] = _mm256_add_epi64(v[c], v[d]);
    v[b] = rotr24(_mm256_xor_si256(v[b], v[c]));
    v[a] = _mm256_add_epi64(_mm256_add_epi64(v[a], v[b]), y);
    v[d] = rotr16(_mm256_xor_si256(v[d], v[a]));
    v[c] = _mm256_add_epi64(v[c], v[d]);
    v[b] = rotr63(_mm256_xor_si256(v[b], v[c]));
}

// Builds one vector from word `word` of the four blocks: lane 0 from blocks[0], up to lane 3 from
// blocks[3].
__m256i word_of_each(const unsigned char* const blocks[4], int word) {
    long long w[4];
    for (int lane = 0; lane < 4; ++lane) {
        __builtin_memcpy(&w[lane], blocks[lane] + 8 * word, 8);  // little-endian machine
    }
    return _mm256_setr_epi64x(w[0], w[1], w[2], w[3]);
}

}  // namespace

void blake2b_last_four_avx2(const std::array<std::uint64_t, 8>& h,
                            const unsigned char* const blocks[4], const std::uint64_t counters[4],
                            std::uint64_t out[4]) {
    __m256i m[16];
    for (int k = 0; k < 16; ++k) m[k] = word_of_each(blocks, k);
    __m256i v[16];
    for (int k = 0; k < 8; ++k) {
        // Every lane starts from the same keyed state and starting words; only the message words
        // and the counter differ.
        v[k] = _mm256_set1_epi64x(static_cast<long long>(h[k]));
        v[k + 8] = _mm256_set1_epi64x(static_cast<long long>(iv[k]));
    }
    // counters must have four entries. Each lane's counter goes into its own lane of v[12], for
    // example 133 for a 5-byte code.
    v[12] = _mm256_xor_si256(v[12], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(counters)));
    v[14] = _mm256_xor_si256(v[14], _mm256_set1_epi64x(-1));  // every lane's last block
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
    // Only the first output word is finished, h[0] ^ v[0] ^ v[8] per lane, which is all the
    // callers keep; out receives four words.
    const __m256i first = _mm256_xor_si256(_mm256_set1_epi64x(static_cast<long long>(h[0])),
                                           _mm256_xor_si256(v[0], v[8]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), first);
}

}  // namespace marvanel::registry
