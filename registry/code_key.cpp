// SPDX-License-Identifier: MIT
#include "registry/code_key.h"

#include <stdexcept>

namespace marvanel::registry {
namespace {

std::string to_hex(const unsigned char* data, std::size_t size) {
    // sodium_bin2hex writes a closing NUL, so the buffer has one extra byte, which is then popped
    // off.
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), data, size);
    hex.pop_back();
    return hex;
}

}  // namespace

// keyed_ is made from the member key_, which is declared first, so it is built from the stored
// copy.
CodeKey::CodeKey(const Bytes& key) : key_(key), keyed_(key_) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
}

CodeKey CodeKey::generate() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
    Bytes key;
    // All 32 bytes of the key come from randombytes_buf.
    randombytes_buf(key.data(), key.size());
    return CodeKey(key);
}

std::uint64_t CodeKey::hash(std::string_view code_utf8) const {
    return keyed_.hash(code_utf8);
}

void CodeKey::hash_many(std::span<const std::string_view> codes_utf8,
                        std::span<std::uint64_t> out) const {
    keyed_.hash_many(codes_utf8, out);
}

std::string CodeKey::check_value() const {
    static constexpr std::string_view text = "marvanel register key check";
    unsigned char out[16];
    // The fixed text is hashed to 16 bytes with the key as the BLAKE2b key, so the same key always
    // gives the same 32 hex digits. check_key compares them with the value stored when the file
    // was made.
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(text.data()),
                       text.size(), key_.data(), key_.size());
    return to_hex(out, sizeof out);
}

std::string CodeKey::hex() const {
    return to_hex(key_.data(), key_.size());
}

}  // namespace marvanel::registry
