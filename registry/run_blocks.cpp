// SPDX-License-Identifier: MIT
#include "registry/run_blocks.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "registry/register.h"

namespace marvanel::registry {

// Blobs are copied word for word: the store is read and written on little-endian machines.
static_assert(std::endian::native == std::endian::little);

// Both halves must fit in 32 bits, since batch_of and line_of split the word at bit 32; a negative
// number or one above 0xffffffff is refused as Corrupt.
std::uint64_t place_of(std::int64_t batch, std::int64_t line) {
    if (batch < 0 || batch > 0xffff'ffff || line < 0 || line > 0xffff'ffff) {
        throw RegisterError(RegisterError::Kind::Corrupt,
                            "register: batch " + std::to_string(batch) + " line " +
                            std::to_string(line) + " is beyond what the register can hold");
    }
    return static_cast<std::uint64_t>(batch) << 32 | static_cast<std::uint64_t>(line);
}

// A trailing part of a word (blob sizes not a multiple of 8) is dropped; the copy is skipped when
// empty, as an empty blob's data pointer may be null.
void read_words(std::span<const unsigned char> blob, std::vector<std::uint64_t>& words) {
    words.resize(blob.size() / 8);
    if (!words.empty()) std::memcpy(words.data(), blob.data(), words.size() * 8);
}

std::uint64_t word_at(std::span<const unsigned char> blob, std::size_t index) {
    std::uint64_t word = 0;
    // An index whose whole word lies past the blob's end reads as 0 rather than out of bounds.
    if ((index + 1) * 8 <= blob.size()) std::memcpy(&word, blob.data() + index * 8, 8);
    return word;
}

void write_words(std::span<const std::uint64_t> words, std::vector<unsigned char>& blob) {
    blob.resize(words.size() * 8);
    if (!words.empty()) std::memcpy(blob.data(), words.data(), blob.size());
}

// `values` must be ascending from `from` on; a `from` equal to the size returns it unchanged.
std::size_t gallop(std::span<const std::uint64_t> values, std::size_t from, std::uint64_t value,
                   bool upper) {
    const auto before = [&](std::size_t at) {
        return upper ? values[at] <= value : values[at] < value;
    };
    std::size_t low = from;
    std::size_t step = 1;
    std::size_t high = from;
    // Probes from+1, from+2, from+4, ... until a value is not before `value`; the answer then lies
    // in [low, high]. Example: {1,3,5,7,9}, from 0, value 6, lower: probes end at index 4 (9), low
    // 3, so the search of [3,4) gives 3.
    while (high < values.size() && before(high)) {
        low = high + 1;
        high = from + step;
        step *= 2;
    }
    high = std::min(high, values.size());
    const auto begin = values.begin() + static_cast<std::ptrdiff_t>(low);
    const auto end = values.begin() + static_cast<std::ptrdiff_t>(high);
    const auto found =
        upper ? std::upper_bound(begin, end, value) : std::lower_bound(begin, end, value);
    return static_cast<std::size_t>(found - values.begin());
}

}  // namespace marvanel::registry
