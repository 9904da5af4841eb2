// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/generation_settings.h"

namespace marvanel {

/// A 64-bit fingerprint of a line without a sequence part. Equal lines always get equal
/// fingerprints. Where the layout has at most 2^64 lines the fingerprint is one-to-one, so
/// two different lines never share one; beyond that it is a hash of the bytes.
class LineFingerprint {
  public:
    explicit LineFingerprint(const GenerationSettings& settings);

    std::uint64_t operator()(std::string_view line) const;

    /// True when different lines always get different fingerprints.
    bool exact() const { return exact_; }

  private:
    // One zone's random characters: where they stand in the line and what each byte is worth.
    struct RunDecoder {
        std::size_t offset;
        std::size_t length;
        std::uint64_t bound;
        std::size_t table;  // into value_tables_
    };

    bool exact_ = false;
    std::vector<RunDecoder> runs_;
    std::vector<std::array<std::uint8_t, 256>> value_tables_;
};

}  // namespace marvanel
