// SPDX-License-Identifier: MIT
#include "serve/csrf_token.h"

#include <sodium.h>

#include <charconv>
#include <stdexcept>

namespace marvanel::serve {

namespace {

// The MAC covers the seconds and the binding joined by a newline. A token therefore checks only
// against the time printed in it and the same binding.
std::string mac_text(const CsrfKey& key, std::string_view binding, std::int64_t seconds) {
    const std::string message = std::to_string(seconds) + '\n' + std::string(binding);
    unsigned char mac[crypto_auth_BYTES];
    crypto_auth(mac, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                key.bytes.data());
    // Sized by libsodium's own length macro, which counts the terminating NUL that
    // sodium_bin2base64 writes.
    char text[sodium_base64_ENCODED_LEN(crypto_auth_BYTES, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(text, sizeof text, mac, sizeof mac, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    return text;
}

std::int64_t seconds_of(std::chrono::system_clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
}

}  // namespace

CsrfKey CsrfKey::random() {
    // sodium_init must succeed before randombytes_buf is used. Calling it again after a first
    // success is harmless.
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
    CsrfKey key;
    randombytes_buf(key.bytes.data(), key.bytes.size());
    return key;
}

std::string csrf_token(const CsrfKey& key, std::string_view binding,
                       std::chrono::system_clock::time_point now) {
    const std::int64_t seconds = seconds_of(now);
    return std::to_string(seconds) + '.' + mac_text(key, binding, seconds);
}

bool csrf_token_valid(const CsrfKey& key, std::string_view binding, std::string_view token,
                      std::chrono::system_clock::time_point now, std::chrono::seconds max_age) {
    const std::size_t dot = token.find('.');
    // dot == 0 refuses an empty time part. The length cap bounds the work spent on an arbitrary
    // token.
    if (dot == std::string_view::npos || dot == 0 || token.size() > 128) return false;
    std::int64_t seconds = 0;
    // The time part must be only a number up to the dot. "12x.abc" fails because from_chars stops
    // before the dot.
    const auto [end, error] = std::from_chars(token.data(), token.data() + dot, seconds);
    if (error != std::errc{} || end != token.data() + dot) return false;
    const std::int64_t age = seconds_of(now) - seconds;
    // A time ahead of now is refused as well as an old one. A token made at 1000 with the 8-hour
    // default passes up to now 29800 and fails at 29801.
    if (age < 0 || age > max_age.count()) return false;
    const std::string expected = mac_text(key, binding, seconds);
    const std::string_view given = token.substr(dot + 1);
    // The length check comes first because sodium_memcmp compares a fixed count of bytes.
    return given.size() == expected.size() &&
           sodium_memcmp(given.data(), expected.data(), expected.size()) == 0;
}

}  // namespace marvanel::serve
