// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>

namespace marvanel::testing {

/// A stand-in for the secure generator in tests of the core: a plain xorshift stream, so
/// the core's use of its bytes can be checked without the OS.
inline std::uint64_t fake_secure_state = 0x9E3779B97F4A7C15u;

inline void fake_secure_fill(std::span<unsigned char> bytes) {
    for (unsigned char& byte : bytes) {
        fake_secure_state ^= fake_secure_state << 13;
        fake_secure_state ^= fake_secure_state >> 7;
        fake_secure_state ^= fake_secure_state << 17;
        byte = static_cast<unsigned char>(fake_secure_state >> 32);
    }
}

}  // namespace marvanel::testing
