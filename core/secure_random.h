// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace marvanel {

/// Fills the bytes with output of a cryptographically secure generator.
using SecureFill = void (*)(std::span<unsigned char> bytes);

/// Unguessable draws: bytes from an injected secure generator, taken through a buffer, and
/// mapped to a bound by rejection so every value is equally likely. Knows nothing of ticks.
class SecureRandom {
  public:
    explicit SecureRandom(SecureFill fill) : fill_(fill) {}

    /// Writes `count` characters, each picked uniformly from the first Bound of `characters`.
    template <std::uint32_t Bound>
    void pick(char* target, std::size_t count, const char* characters) {
        static_assert(Bound >= 1 && Bound <= 256);
        constexpr std::uint32_t limit = 256u - 256u % Bound;
        // The positions live in registers: the target's chars could alias any member.
        std::size_t next = next_;
        const unsigned char* bytes = buffer_.data();
        const std::size_t size = buffer_.size();
        for (std::size_t i = 0; i < count;) {
            if (next == size) {
                fill_(buffer_);
                next = 0;
            }
            // Every byte is written in place; a rejected one is written over by the next, so
            // the loop has no branch that a random byte decides.
            for (; i < count && next < size; ++next) {
                const std::uint32_t byte = bytes[next];
                target[i] = characters[byte % Bound];
                i += byte < limit ? 1 : 0;
            }
        }
        next_ = next;
    }

    /// A whole number below `bound` (at least 1), every one equally likely.
    std::uint64_t below(std::uint64_t bound) {
        // Multiply and shift, rejecting the few products that would favour low numbers.
        __extension__ using Wide = unsigned __int128;
        const std::uint64_t reject_below = (0 - bound) % bound;
        for (;;) {
            const Wide product = static_cast<Wide>(next_word()) * bound;
            if (static_cast<std::uint64_t>(product) >= reject_below) {
                return static_cast<std::uint64_t>(product >> 64);
            }
        }
    }

  private:
    std::uint64_t next_word() {
        if (buffer_.size() - next_ < sizeof(std::uint64_t)) {
            fill_(buffer_);
            next_ = 0;
        }
        std::uint64_t word = 0;
        std::memcpy(&word, buffer_.data() + next_, sizeof word);
        next_ += sizeof word;
        return word;
    }

    SecureFill fill_;
    std::vector<unsigned char> buffer_ = std::vector<unsigned char>(16384);
    std::size_t next_ = buffer_.size();
};

}  // namespace marvanel
