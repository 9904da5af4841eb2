// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace marvanel::check {

/// Well-formed UTF-8 as RFC 3629 has it: shortest forms only, no surrogates, at most U+10FFFF.
bool is_utf8(std::string_view text);

/// The text without the blanks around it: ASCII white space and the ideographic space U+3000
/// that Chinese input methods type. Every front end reads a typed code through this.
std::string_view trim_blanks(std::string_view text);

/// Whether the text holds a control character (below U+0020, or DEL).
bool has_control_character(std::string_view text);

}  // namespace marvanel::check
