// SPDX-License-Identifier: MIT
#include "core/repeat_gate.h"

#include <algorithm>

namespace marvanel {

bool RepeatGate::settle(Text& block, std::int32_t lines, const LineRedraw& redraw,
                        const std::stop_token& stop) {
    if (lines <= 0) return !stop.stop_requested();
    const std::size_t line_bytes = block.size() / static_cast<std::size_t>(lines);
    const std::size_t text_bytes = line_bytes - 2;
    // Fingerprint a whole batch before looking any of it up, so the table's cache misses
    // overlap; the repeats of one pass are redrawn and looked up as the next batch.
    pending_.clear();
    for (std::size_t k = 0; k < static_cast<std::size_t>(lines); ++k) {
        const auto line = std::string_view(block).substr(k * line_bytes, text_bytes);
        pending_.push_back({k, fingerprint_(line)});
        seen_.prefetch(pending_.back().fingerprint);
    }
    while (!pending_.empty()) {
        if (stop.stop_requested()) return false;
        repeats_.clear();
        for (const Pending& p : pending_) {
            if (!seen_.insert(p.fingerprint)) repeats_.push_back(p.line);
        }
        pending_.clear();
        for (const std::size_t k : repeats_) {
            fresh_.clear();
            redraw(fresh_);
            std::copy(fresh_.begin(), fresh_.end(),
                      block.begin() + static_cast<std::ptrdiff_t>(k * line_bytes));
            pending_.push_back({k, fingerprint_(fresh_)});
            seen_.prefetch(pending_.back().fingerprint);
            ++replaced_;
        }
    }
    return true;
}

}  // namespace marvanel
