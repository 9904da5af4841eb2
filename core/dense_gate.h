// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "core/free_ranks.h"
#include "core/generation_settings.h"
#include "core/line_gate.h"
#include "core/line_rank.h"
#include "core/check_character.h"
#include "core/secure_random.h"

namespace marvanel {

/// Keeps a run free of repeated lines where it takes a large share of its code space: one
/// bit per code of the space, and a repeat replaced at once by one of the codes not used
/// yet, each as likely, picked with the secure source. A line is never drawn twice, so a
/// run of the whole space takes time in proportion to its length. For layouts without a
/// sequence part whose code space fits in 64 bits.
class DenseGate final : public LineGate {
  public:
    /// Memory the gate takes for the layout's code space.
    static std::uint64_t bytes_for(const GenerationSettings& settings);

    /// Throws std::bad_alloc when the memory cannot be had.
    DenseGate(const GenerationSettings& settings, SecureFill fill);

    bool settle(Text& block, std::int32_t lines, const LineRedraw& redraw,
                const std::stop_token& stop) override;

    /// Lines replaced so far.
    std::uint64_t replaced() const { return replaced_; }

  private:
    LineRank rank_;
    bool check_character_;
    CheckSystem check_system_;
    FreeRanks free_;
    SecureRandom random_;
    std::uint64_t replaced_ = 0;
};

}  // namespace marvanel
