// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace marvanel {

/// The whole number an integer entry box's text reads as: leading blanks, sign and digits as
/// a 64-bit integer clamped to 32 bits; "0" becomes the empty text.
std::string integer_entry_text(std::string_view text);

}  // namespace marvanel
