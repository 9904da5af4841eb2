// SPDX-License-Identifier: MIT
#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "registry/keyed_blake2b.h"

namespace marvanel::registry {

/// The register's secret: what turns a code into the hash the register keeps. Without it a
/// copy of the register gives away no code and proves none.
class CodeKey {
  public:
    static constexpr std::size_t bytes = 32;
    using Bytes = std::array<unsigned char, bytes>;

    /// A key from its 32 bytes.
    explicit CodeKey(const Bytes& key);

    /// A fresh key from the system's secure generator.
    static CodeKey generate();

    /// The keyed BLAKE2b hash of the code's UTF-8 text (no line end), cut to 64 bits.
    std::uint64_t hash(std::string_view code_utf8) const;

    /// The hashes of many codes at once, as hash() gives them, into `out` (as long as
    /// `codes`): several codes share each compression where the CPU allows.
    void hash_many(std::span<const std::string_view> codes_utf8,
                   std::span<std::uint64_t> out) const;

    /// A keyed hash of a fixed text, as 32 hex digits: stored beside the codes, so a wrong
    /// key is refused before anything is written.
    std::string check_value() const;

    /// The key as 64 hex digits, the key file's form.
    std::string hex() const;

  private:
    Bytes key_;
    KeyedBlake2b keyed_;  // the key block compressed once, for every code
};

}  // namespace marvanel::registry
