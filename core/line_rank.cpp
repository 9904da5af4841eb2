// SPDX-License-Identifier: MIT
#include "core/line_rank.h"

#include "core/code_space.h"

namespace marvanel {

// Each run from zones_shape gets its own 256-entry table mapping a byte to its position among the
// run's first draw_bound characters, so decoding a character is one lookup.
LineRank::LineRank(const GenerationSettings& settings) {
    for (const RandomRun& run : zones_shape(settings).runs) {
        auto& values = value_tables_.emplace_back();
        // Bytes outside the run's characters read as digit 0.
        values.fill(0);
        for (std::uint32_t i = 0; i < run.charset.draw_bound; ++i) {
            values[static_cast<unsigned char>(run.charset.characters[i])] =
                static_cast<std::uint8_t>(i);
        }
        // The run keeps its table's index rather than a reference, since a later emplace_back may
        // reallocate value_tables_ and move every table.
        runs_.push_back({run.offset, run.length, run.charset.draw_bound, run.charset.characters,
                         value_tables_.size() - 1});
    }
}

std::uint64_t LineRank::operator()(std::string_view line) const {
    std::uint64_t rank = 0;
    for (const RunDecoder& run : runs_) {
        const auto& values = value_tables_[run.table];
        for (std::size_t i = 0; i < run.length; ++i) {
            // Horner's rule across all runs in order, so the first character of the first run is
            // the highest digit; two runs of one character, bound 10, reading "3" then "7" give 3
            // * 10 + 7 = 37.
            rank = rank * run.bound + values[static_cast<unsigned char>(line[run.offset + i])];
        }
    }
    return rank;
}

void LineRank::write(std::uint64_t rank, char* line) const {
    // The last character is the lowest digit.
    for (auto run = runs_.rbegin(); run != runs_.rend(); ++run) {
        for (std::size_t i = run->length; i-- > 0;) {
            // Walks from the last character back, taking the lowest digit first, the exact reverse
            // of operator().
            line[run->offset + i] = run->characters[rank % run->bound];
            rank /= run->bound;
        }
    }
}

}  // namespace marvanel
