// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>

#include "core/text.h"

namespace marvanel {

/// Appends a fresh line, without its line end, in place of one a gate turned back.
using LineRedraw = std::function<void(Text& out)>;

/// Stands between building a block of lines and writing it, and may replace lines in it.
class LineGate {
  public:
    virtual ~LineGate() = default;

    /// Lets the block's `lines` lines (each ending in CR LF) through in order; a line that
    /// may not be written is replaced in place, by `redraw` or a line of the gate's own
    /// choosing, until it may. False when `stop` came first: the block is not to be written.
    virtual bool settle(Text& block, std::int32_t lines, const LineRedraw& redraw,
                        const std::stop_token& stop) = 0;
};

}  // namespace marvanel
