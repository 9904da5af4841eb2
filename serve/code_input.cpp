// SPDX-License-Identifier: MIT
#include "serve/code_input.h"

#include "check/code_text.h"

namespace marvanel::serve {

CodeInput read_code(std::string_view raw) {
    // NUL is checked before UTF-8, so raw text with both faults is refused as HasNul.
    if (raw.find('\0') != std::string_view::npos) return {{}, CodeRefusal::HasNul};
    if (!check::is_utf8(raw)) return {{}, CodeRefusal::NotUtf8};
    const std::string_view code = check::trim_blanks(raw);
    // Length is measured after the blanks are trimmed, so surrounding blanks never count. A code
    // of exactly 256 bytes is accepted.
    if (code.size() > max_code_bytes) return {{}, CodeRefusal::TooLong};
    return {std::string(code), CodeRefusal::None};
}

std::string_view refusal_text(CodeRefusal refusal) {
    switch (refusal) {
        case CodeRefusal::None: return "";
        case CodeRefusal::TooLong: return "code longer than 256 bytes";
        case CodeRefusal::HasNul: return "code holds a NUL character";
        case CodeRefusal::NotUtf8: return "code is not valid UTF-8";
    }
    // This line is reached only for a value outside the four enumerators.
    return "";
}

}  // namespace marvanel::serve
