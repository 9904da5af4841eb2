// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/generation_settings.h"

namespace marvanel {

/// The rank of a line among all lines of its layout, read from its random characters as a
/// mixed-radix number, and back. For layouts without a sequence part whose count of lines
/// fits in 64 bits.
class LineRank {
  public:
    explicit LineRank(const GenerationSettings& settings);

    /// The line's rank, 0 to the count of lines - 1.
    std::uint64_t operator()(std::string_view line) const;

    /// Writes the random characters of the line of rank `rank` over those of `line`; its
    /// other bytes are the same in every line and stay.
    void write(std::uint64_t rank, char* line) const;

  private:
    // One zone's random characters: where they stand in the line and what each byte is worth.
    struct RunDecoder {
        std::size_t offset;
        std::size_t length;
        std::uint64_t bound;
        std::string_view characters;
        std::size_t table;  // into value_tables_
    };

    std::vector<RunDecoder> runs_;
    std::vector<std::array<std::uint8_t, 256>> value_tables_;
};

}  // namespace marvanel
