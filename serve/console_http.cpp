// SPDX-License-Identifier: MIT
#include "serve/console_http.h"

#include <sodium.h>

#include <array>

namespace marvanel::serve {

// An empty value adds Max-Age=0, which makes the browser drop the cookie at once.
std::string console_cookie(std::string_view name, std::string_view value, bool secure) {
    std::string cookie = std::string(name) + "=" + std::string(value) +
                         "; Path=/admin; HttpOnly; SameSite=Strict";
    if (value.empty()) cookie += "; Max-Age=0";
    if (secure) cookie += "; Secure";
    return cookie;
}

std::string random_token() {
    std::array<unsigned char, 32> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    // The macro's size includes the terminating NUL, so 32 bytes fit as 43 characters plus the
    // NUL.
    char text[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(text, sizeof text, bytes.data(), bytes.size(),
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    return text;
}

std::string token_hash(std::string_view token) {
    std::array<unsigned char, 32> hash{};
    // Unkeyed BLAKE2b with a 32-byte digest, written below as 64 hex characters plus a NUL.
    crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(token.data()),
                       token.size(), nullptr, 0);
    char hex[65];
    sodium_bin2hex(hex, sizeof hex, hash.data(), hash.size());
    return hex;
}

}  // namespace marvanel::serve
