// SPDX-License-Identifier: MIT
#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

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

    /// A keyed hash of a fixed text, as 32 hex digits: stored beside the codes, so a wrong
    /// key is refused before anything is written.
    std::string check_value() const;

    /// The key as 64 hex digits, the key file's form.
    std::string hex() const;

  private:
    Bytes key_;
    crypto_generichash_state keyed_;  // the state after the key block, copied for each code
};

}  // namespace marvanel::registry
