// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

#include "core/check_character.h"
#include "core/generation_settings.h"
#include "core/text.h"

namespace marvanel {

/// How a typed code may be read back to the text it was issued as. Every rule maps every
/// code the layout can make to itself, so a typed text never stands for two codes.
struct CodeReading {
    /// How small and capital ASCII letters are folded before the check character.
    enum class Case { Exact, Upper, Lower };
    Case letter_case = Case::Exact;
    /// i and l read as 1, o as 0: only where no code can hold those letters.
    bool look_alikes = false;
    /// The last character is a check character, always a digit or a capital letter.
    bool check_character = false;
    /// Which check character: in Crockford32 o, i and l read as 0, 1 and 1 in it too.
    CheckSystem check_system = CheckSystem::Either;
};

/// The check system of a layout: Crockford32 where a zone draws readable characters and
/// every digit or letter a code can hold is one of Crockford's 32, else Iso7064, so codes
/// of every other layout keep the check character they were printed with.
CheckSystem check_system(const GenerationSettings& layout);

/// The reading rules of a layout. Letters are folded to one case only where every code is
/// of that case (mixed-case layouts and prefixes keep their case); look-alikes are read
/// only where the zones draw digits or readable characters and no fixed text holds i, l or o.
CodeReading code_reading(const GenerationSettings& layout);

/// The GBK text `typed` as the layout issued it, read by the rules; the bytes of two-byte
/// characters are never changed. Leading and trailing blanks are the caller's to remove.
Text normalize_code(std::string_view typed, const CodeReading& reading);

/// normalize_code with the rules of `layout`.
Text normalize_code(std::string_view typed, const GenerationSettings& layout);

}  // namespace marvanel
