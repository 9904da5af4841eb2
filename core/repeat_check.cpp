// SPDX-License-Identifier: MIT
#include "core/repeat_check.h"

#include "core/code_space.h"
#include "core/dense_gate.h"
#include "core/repeat_gate.h"

namespace marvanel {

// Dense only when the layout's count of lines is bounded and one bit per code costs no more than
// fingerprints for the quantity; a tie goes to the dense gate.
bool checks_repeats_densely(const GenerationSettings& settings, std::uint64_t quantity) {
    return random_line_count(settings) != unlimited_lines &&
           DenseGate::bytes_for(settings) <= RepeatGate::bytes_for(quantity);
}

std::uint64_t repeat_check_bytes(const GenerationSettings& settings, std::uint64_t quantity) {
    // Lines distinct by construction need no check and so no memory.
    if (lines_distinct_by_construction(settings)) return 0;
    return checks_repeats_densely(settings, quantity) ? DenseGate::bytes_for(settings)
                                                      : RepeatGate::bytes_for(quantity);
}

std::unique_ptr<LineGate> make_repeat_check(const GenerationSettings& settings,
                                            std::uint64_t quantity, SecureFill fill) {
    // No gate at all, rather than one that lets everything through.
    if (lines_distinct_by_construction(settings)) return nullptr;
    if (checks_repeats_densely(settings, quantity)) {
        // The same test as checks_repeats_densely, so the gate built always takes the memory that
        // repeat_check_bytes reports.
        return std::make_unique<DenseGate>(settings, fill);
    }
    return std::make_unique<RepeatGate>(settings, quantity);
}

}  // namespace marvanel
