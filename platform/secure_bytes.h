// SPDX-License-Identifier: MIT
#pragma once

#include <span>

namespace marvanel::platform {

/// Fills the bytes from libsodium: a ChaCha20 stream under a fresh key from the kernel's
/// getrandom for every call.
void fill_secure_bytes(std::span<unsigned char> bytes);

}  // namespace marvanel::platform
