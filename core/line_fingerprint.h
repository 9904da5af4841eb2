// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/generation_settings.h"
#include "core/line_rank.h"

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
    bool exact_ = false;
    std::optional<LineRank> rank_;  // where the fingerprint is one-to-one
};

}  // namespace marvanel
