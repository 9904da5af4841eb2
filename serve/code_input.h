// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace marvanel::serve {

/// The longest code a check takes, in bytes of UTF-8.
inline constexpr std::size_t max_code_bytes = 256;

/// Why a code from a request cannot be read at all; such a request is refused with 400.
enum class CodeRefusal { None, TooLong, HasNul, NotUtf8 };

/// A code as a request gave it.
struct CodeInput {
    std::string code;  // without the blanks around it
    CodeRefusal refusal = CodeRefusal::None;
};

/// Reads a code from a request: the blanks around it are dropped (check::trim_blanks); NUL,
/// invalid UTF-8 or more than max_code_bytes refuse it.
CodeInput read_code(std::string_view raw);

/// The reason for a refusal, for the JSON error and the page.
std::string_view refusal_text(CodeRefusal refusal);

}  // namespace marvanel::serve
