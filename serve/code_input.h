// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/code_reading.h"

namespace marvanel::serve {

/// The longest code a check takes, in bytes of UTF-8.
inline constexpr std::size_t max_code_bytes = 256;

/// Why a code from a request cannot be read at all; such a request is refused with 400.
enum class CodeRefusal { None, TooLong, HasNul, NotUtf8 };

/// A code as a request gave it.
struct CodeInput {
    std::string code;  // without the spaces around it
    CodeRefusal refusal = CodeRefusal::None;
};

/// Reads a code from a request: spaces around it (ASCII white space and the ideographic
/// space U+3000 of Chinese input methods) are dropped; NUL, invalid UTF-8 or more than
/// max_code_bytes refuse it.
CodeInput read_code(std::string_view raw);

/// The reason for a refusal, for the JSON error and the page.
std::string_view refusal_text(CodeRefusal refusal);

/// Whether a readable code cannot be any issued code, so it is answered `invalid` without a
/// look-up and without taking from the client's rate limit: empty, holding control
/// characters, or, when the codes carry a check character, ending in a wrong one.
bool is_malformed(std::string_view code, bool has_check_character,
                  CheckSystem system = CheckSystem::Either);

/// The texts a typed code (UTF-8) may stand for, in the order to try them: as typed, then,
/// when it differs, as the layout issued it (letters folded, look-alikes read).
std::vector<std::string> readings_of(std::string_view code, const CodeReading& reading);

/// Whether none of the readings can be an issued code (see is_malformed).
bool all_malformed(const std::vector<std::string>& readings, bool has_check_character,
                   CheckSystem system = CheckSystem::Either);

}  // namespace marvanel::serve
