// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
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

    /// A value from 0 to Bound - 1, each equally likely; Bound from 1 to 256.
    template <std::uint32_t Bound>
    std::uint32_t below() {
        static_assert(Bound >= 1 && Bound <= 256);
        // Bytes at or above the largest multiple of the bound would favour low values.
        constexpr std::uint32_t limit = 256u - 256u % Bound;
        for (;;) {
            const std::uint32_t byte = next_byte();
            if (byte < limit) return byte % Bound;
        }
    }

    /// Writes `count` characters, each picked uniformly from the first Bound of `characters`.
    template <std::uint32_t Bound>
    void pick(char* target, std::size_t count, const char* characters) {
        static_assert(Bound >= 1 && Bound <= 256);
        constexpr std::uint32_t limit = 256u - 256u % Bound;
        // The position lives in a register: the target's chars could alias any member.
        std::size_t next = next_;
        for (std::size_t i = 0; i < count;) {
            if (next == buffer_.size()) {
                fill_(buffer_);
                next = 0;
            }
            const std::uint32_t byte = buffer_[next++];
            if (byte < limit) target[i++] = characters[byte % Bound];
        }
        next_ = next;
    }

  private:
    std::uint32_t next_byte() {
        if (next_ == buffer_.size()) {
            fill_(buffer_);
            next_ = 0;
        }
        return buffer_[next_++];
    }

    SecureFill fill_;
    std::vector<unsigned char> buffer_ = std::vector<unsigned char>(16384);
    std::size_t next_ = buffer_.size();
};

}  // namespace marvanel
