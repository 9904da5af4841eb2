// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace marvanel {

/// Which check character a layout's codes end in.
enum class CheckSystem {
    /// ISO/IEC 7064 MOD 11-10 for a code of digits only, else MOD 37-36.
    Iso7064,
    /// ISO/IEC 7064 style hybrid system MOD 33-32 over Crockford's 32 symbols, for layouts
    /// of digits and readable characters only: the check character is one of the 32, and
    /// o, i and l read as 0, 1 and 1 in it.
    Crockford32,
    /// Not known, as when codes are read without their layout: a check character of either
    /// system is taken. Never made.
    Either,
};

/// ISO/IEC 7064 MOD 11-10 check digit of `digits`; characters other than '0'-'9' are skipped.
char iso7064_mod_11_10(std::string_view digits);

/// ISO/IEC 7064 MOD 37-36 check character ('0'-'9', 'A'-'Z') of `characters`, letters read
/// case-insensitively; characters other than ASCII digits and letters are skipped.
char iso7064_mod_37_36(std::string_view characters);

/// Check character ('0'-'9' or a capital of Crockford's 32) of `characters` by the hybrid
/// system MOD 33-32; letters are read case-insensitively, o as 0, i and l as 1, and any
/// other character is skipped.
char crockford_mod_33_32(std::string_view characters);

/// The check character of a GBK code line: computed over its ASCII digits and letters (the
/// bytes of two-byte characters never count). Iso7064: MOD 11-10 when they are all digits,
/// else MOD 37-36. Crockford32: MOD 33-32.
char check_character(std::string_view line, CheckSystem system = CheckSystem::Iso7064);

/// True when the GBK line ends in the check character of what comes before it; letters are
/// read case-insensitively (and, in Crockford32, o as 0, i and l as 1). An empty line, one
/// ending in anything else, or, in Crockford32, one holding a letter outside the 32 (U) is
/// invalid.
bool has_valid_check_character(std::string_view line,
                               CheckSystem system = CheckSystem::Iso7064);

}  // namespace marvanel
