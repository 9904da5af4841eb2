// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

#include "core/controls.h"
#include "core/generation_settings.h"

namespace marvanel {

/// Maps a kind item's text to its kind by exact byte equality; anything else is None.
ZoneKind zone_kind_from_text(std::string_view item_text);

/// A text that goes into code lines, without the CR, LF and NUL that would break its line.
Text line_text(Text text);

/// Takes the run's snapshot of every option from the controls. CR, LF and NUL are dropped
/// from the texts that go into code lines.
GenerationSettings read_generation_settings(const Controls& controls);

}  // namespace marvanel
