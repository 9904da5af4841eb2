// SPDX-License-Identifier: MIT
#include "core/dense_gate.h"

#include "core/check_character.h"
#include "core/code_reading.h"
#include "core/code_space.h"

namespace marvanel {

std::uint64_t DenseGate::bytes_for(const GenerationSettings& settings) {
    return FreeRanks::bytes_for(random_line_count(settings));
}

DenseGate::DenseGate(const GenerationSettings& settings, SecureFill fill)
    : rank_(settings),
      check_character_(settings.check_character),
      check_system_(check_system(settings)),
      free_(random_line_count(settings)),
      random_(fill) {}

bool DenseGate::settle(Text& block, std::int32_t lines, const LineRedraw&,
                       const std::stop_token& stop) {
    if (stop.stop_requested()) return false;
    if (lines <= 0) return true;
    // Lines are taken to be of one length, each ending in two bytes of line end, and the rank is
    // read from the text before them.
    const std::size_t line_bytes = block.size() / static_cast<std::size_t>(lines);
    for (std::size_t k = 0; k < static_cast<std::size_t>(lines); ++k) {
        char* line = block.data() + k * line_bytes;
        if (free_.take(rank_(std::string_view(line, line_bytes - 2)))) continue;
        // Every code is used: the checks before the run make this impossible.
        if (free_.free_count() == 0) return false;
        // An index drawn evenly below the free count picks the free rank with that many free ranks
        // below it, so each unused code is as likely.
        const std::uint64_t rank = free_.nth_free(random_.below(free_.free_count()));
        rank_.write(rank, line);
        const std::size_t text_bytes = line_bytes - 2;
        if (check_character_) {
            // The rewritten code needs its own check character, computed over the text before the
            // last place.
            line[text_bytes - 1] = check_character(std::string_view(line, text_bytes - 1), check_system_);
        }
        // Taken only now, so a later repeat cannot pick this code again.
        free_.take(rank);
        ++replaced_;
    }
    return true;
}

}  // namespace marvanel
