// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

#include "core/fingerprint_set.h"
#include "core/generation_settings.h"
#include "core/line_fingerprint.h"
#include "core/line_gate.h"
#include "core/text.h"

namespace marvanel {

/// Keeps a run free of repeated lines: remembers a fingerprint of every line let through and
/// has each repeat drawn again. For layouts without a sequence part, whose lines all have
/// the same length.
class RepeatGate final : public LineGate {
  public:
    /// Memory the gate takes for a run of `quantity` lines.
    static std::uint64_t bytes_for(std::uint64_t quantity) {
        return FingerprintSet::bytes_for(quantity);
    }

    /// Throws std::bad_alloc when the memory cannot be had.
    RepeatGate(const GenerationSettings& settings, std::uint64_t quantity)
        : fingerprint_(settings), seen_(quantity) {}

    /// Lets the block's lines, all of one length, through in order; a line seen before is
    /// replaced in place by `redraw` until it is new.
    bool settle(Text& block, std::int32_t lines, const LineRedraw& redraw,
                const std::stop_token& stop) override;

    /// Lines replaced so far.
    std::uint64_t replaced() const { return replaced_; }

  private:
    LineFingerprint fingerprint_;
    FingerprintSet seen_;
    struct Pending {
        std::size_t line;
        std::uint64_t fingerprint;
    };
    std::vector<Pending> pending_;
    std::vector<std::size_t> repeats_;
    Text fresh_;
    std::uint64_t replaced_ = 0;
};

}  // namespace marvanel
