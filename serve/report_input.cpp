// SPDX-License-Identifier: MIT
#include "serve/report_input.h"

#include <array>
#include <utility>

#include "check/code_text.h"
#include "serve/code_input.h"

namespace marvanel::serve {

namespace {

// CR LF and a lone CR as LF: a text area sends CR LF, and a line end is one character.
std::string with_lf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\r') {
            out += '\n';
            // A CR directly followed by LF is consumed with it, so "a\r\nb\rc" becomes "a\nb\nc".
            if (k + 1 < text.size() && text[k + 1] == '\n') ++k;
        } else {
            out += text[k];
        }
    }
    return out;
}

// C0, DEL and C1 (U+0080 to U+009F, "\xC2\x80" to "\xC2\x9F" in UTF-8); LF only where
// line ends are allowed. The text is valid UTF-8 already.
bool has_control(std::string_view text, bool line_ends) {
    for (std::size_t k = 0; k < text.size(); ++k) {
        const auto byte = static_cast<unsigned char>(text[k]);
        // LF passes only where line ends are allowed; a CR never passes, and in the note with_lf
        // has already turned it into LF.
        if (byte == '\n' && line_ends) continue;
        // Tab (0x09) counts as a control character too.
        if (byte < 0x20 || byte == 0x7F) return true;
        // In valid UTF-8 the byte after 0xC2 is at least 0x80, so checking for at most 0x9F
        // catches exactly U+0080 to U+009F.
        if (byte == 0xC2 && k + 1 < text.size() &&
            static_cast<unsigned char>(text[k + 1]) <= 0x9F) {
            return true;
        }
    }
    return false;
}

std::size_t characters(std::string_view text) {
    std::size_t count = 0;
    // Continuation bytes (10xxxxxx) are skipped, so each code point counts once: "说明" is 6 bytes
    // and 2 characters.
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

ReportFault tidy_code(std::string& code) {
    const CodeInput input = read_code(code);
    // read_code checks the code's length in bytes; its refusals map onto report faults.
    switch (input.refusal) {
        case CodeRefusal::None: break;
        case CodeRefusal::TooLong: return ReportFault::TooLong;
        case CodeRefusal::HasNul: return ReportFault::ControlCharacter;
        case CodeRefusal::NotUtf8: return ReportFault::NotUtf8;
    }
    // A code that is empty in the form read_code gives is Missing, and then other control
    // characters are checked, since read_code itself refuses only NUL.
    if (input.code.empty()) return ReportFault::Missing;
    if (has_control(input.code, false)) return ReportFault::ControlCharacter;
    // The field keeps the code as read_code gives it.
    code = input.code;
    return ReportFault::None;
}

ReportFault tidy_text(std::string& text, ReportField field) {
    // NUL first, then UTF-8: read_code tells both before it looks at the length.
    const CodeRefusal refusal = read_code(text).refusal;
    // read_code's TooLong is ignored here, because these fields are measured in characters below,
    // not bytes.
    if (refusal == CodeRefusal::HasNul) return ReportFault::ControlCharacter;
    if (refusal == CodeRefusal::NotUtf8) return ReportFault::NotUtf8;
    const bool note = field == ReportField::Note;
    // Line ends in the note are turned into LF before trimming, so a trailing CR LF is trimmed
    // like any other blank.
    text = std::string(check::trim_blanks(note ? with_lf(text) : text));
    if (has_control(text, note)) return ReportFault::ControlCharacter;
    // The contact alone may be empty.
    if (text.empty() && field != ReportField::Contact) return ReportFault::Missing;
    // Counted in code points: a note of 500 Chinese characters (1500 bytes) passes.
    if (characters(text) > max_length(field)) return ReportFault::TooLong;
    return ReportFault::None;
}

}  // namespace

std::string_view field_key(ReportField field) {
    switch (field) {
        case ReportField::Code: return "code";
        case ReportField::Place: return "place";
        case ReportField::City: return "city";
        case ReportField::Contact: return "contact";
        case ReportField::Note: return "note";
    }
    // A value outside the enum falls back to the code's key.
    return "code";
}

std::size_t max_length(ReportField field) {
    switch (field) {
        // The code alone is measured in bytes, with the same limit as a check.
        case ReportField::Code: return max_code_bytes;
        case ReportField::Place: return 100;
        case ReportField::City: return 50;
        case ReportField::Contact: return 100;
        case ReportField::Note: return 500;
    }
    return 0;
}

ReportProblem tidy_report(ReportInput& input) {
    // The code is checked first, then the four texts in the form's order.
    if (const ReportFault fault = tidy_code(input.code); fault != ReportFault::None) {
        return {fault, ReportField::Code};
    }
    const std::array<std::pair<ReportField, std::string*>, 4> texts{{
        {ReportField::Place, &input.place},
        {ReportField::City, &input.city},
        {ReportField::Contact, &input.contact},
        {ReportField::Note, &input.note},
    }};
    for (const auto& [field, text] : texts) {
        // The first fault stops the loop: fields before it are tidied, and those after it are left
        // as given.
        if (const ReportFault fault = tidy_text(*text, field); fault != ReportFault::None) {
            return {fault, field};
        }
    }
    return {};
}

std::string_view fault_text(ReportFault fault) {
    switch (fault) {
        // None has no words; callers build text only when there is a fault.
        case ReportFault::None: return "";
        case ReportFault::Missing: return "is required";
        case ReportFault::TooLong: return "is too long";
        case ReportFault::NotUtf8: return "is not valid UTF-8";
        case ReportFault::ControlCharacter: return "holds a control character";
        case ReportFault::NotText: return "must be a string";
    }
    return "";
}

}  // namespace marvanel::serve
