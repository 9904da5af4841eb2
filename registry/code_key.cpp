// SPDX-License-Identifier: MIT
#include "registry/code_key.h"

#include <stdexcept>

namespace marvanel::registry {
namespace {

std::string to_hex(const unsigned char* data, std::size_t size) {
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), data, size);
    hex.pop_back();
    return hex;
}

}  // namespace

CodeKey::CodeKey(const Bytes& key) : key_(key) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
    // BLAKE2b puts the key in a block of its own: hash it once, start every code from here.
    crypto_generichash_init(&keyed_, key_.data(), key_.size(), crypto_generichash_BYTES_MIN);
}

CodeKey CodeKey::generate() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
    Bytes key;
    randombytes_buf(key.data(), key.size());
    return CodeKey(key);
}

std::uint64_t CodeKey::hash(std::string_view code_utf8) const {
    crypto_generichash_state state = keyed_;
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(code_utf8.data()),
                              code_utf8.size());
    unsigned char out[crypto_generichash_BYTES_MIN];
    crypto_generichash_final(&state, out, sizeof out);
    // Little-endian whatever the machine, so registers shared between machines agree.
    std::uint64_t hash = 0;
    for (int k = 7; k >= 0; --k) hash = hash << 8 | out[k];
    return hash;
}

std::string CodeKey::check_value() const {
    static constexpr std::string_view text = "marvanel register key check";
    unsigned char out[16];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(text.data()),
                       text.size(), key_.data(), key_.size());
    return to_hex(out, sizeof out);
}

std::string CodeKey::hex() const {
    return to_hex(key_.data(), key_.size());
}

}  // namespace marvanel::registry
