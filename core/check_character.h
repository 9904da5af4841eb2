// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace marvanel {

/// ISO/IEC 7064 MOD 11-10 check digit of `digits`; characters other than '0'-'9' are skipped.
char iso7064_mod_11_10(std::string_view digits);

/// ISO/IEC 7064 MOD 37-36 check character ('0'-'9', 'A'-'Z') of `characters`, letters read
/// case-insensitively; characters other than ASCII digits and letters are skipped.
char iso7064_mod_37_36(std::string_view characters);

/// The check character of a GBK code line: computed over its ASCII digits and letters (the
/// bytes of two-byte characters never count), MOD 11-10 when they are all digits, else
/// MOD 37-36.
char check_character(std::string_view line);

/// True when the GBK line ends in the check character of what comes before it; letters are
/// read case-insensitively. An empty line or one ending in anything else is invalid.
bool has_valid_check_character(std::string_view line);

}  // namespace marvanel
