// SPDX-License-Identifier: MIT
#include "platform/secure_bytes.h"

#include <sodium.h>

#include <cstdlib>

namespace marvanel::platform {

void fill_secure_bytes(std::span<unsigned char> bytes) {
    // sodium_init is safe to call from any thread, any number of times.
    static const bool ready = sodium_init() >= 0;
    if (!ready) std::abort();  // no secure source: never hand out guessable codes
    unsigned char key[randombytes_SEEDBYTES];
    randombytes_buf(key, sizeof key);
    randombytes_buf_deterministic(bytes.data(), bytes.size(), key);
    sodium_memzero(key, sizeof key);
}

}  // namespace marvanel::platform
