// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/generation_settings.h"

namespace marvanel::check {

/// What a batch's stored layout text tells of its lines: the settings that shape a line, and
/// the width its sequence numbers were padded to.
struct BatchLayout {
    GenerationSettings settings;
    std::int32_t sequence_width = 0;
};

/// The layout a run stored with its batch (UTF-8, as a run writes it: "zone 1: 10 digits;
/// capital letters; check character"), read back; none for a text of another form, such as
/// an imported batch's.
std::optional<BatchLayout> parse_layout_text(std::string_view text);

}  // namespace marvanel::check
