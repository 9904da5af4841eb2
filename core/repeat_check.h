// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

#include "core/generation_settings.h"
#include "core/line_gate.h"
#include "core/secure_random.h"

namespace marvanel {

/// True when a run of `quantity` lines checks repeats with one bit per code of its space
/// (DenseGate) rather than a fingerprint per line (RepeatGate): where that takes less memory.
bool checks_repeats_densely(const GenerationSettings& settings, std::uint64_t quantity);

/// Memory the repeat check of a run of `quantity` lines takes; 0 when it needs none.
std::uint64_t repeat_check_bytes(const GenerationSettings& settings, std::uint64_t quantity);

/// The gate that keeps a run of `quantity` lines free of repeats; none when its lines are
/// distinct by construction. Throws std::bad_alloc when the memory cannot be had.
std::unique_ptr<LineGate> make_repeat_check(const GenerationSettings& settings,
                                            std::uint64_t quantity, SecureFill fill);

}  // namespace marvanel
