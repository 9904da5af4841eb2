// SPDX-License-Identifier: MIT
// libFuzzer target for the functions that read outside text: the INI text functions, the
// number conversions, the integer-entry text, and the checking service's reading of codes and
// client addresses and its escaping. Besides crashes and sanitizer reports it checks that a
// value written into any file content reads back, and that nothing unescaped reaches a page.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/integer_entry_text.h"
#include "core/number_conversion.h"
#include "platform/profile_text.h"
#include "serve/client_address.h"
#include "serve/code_input.h"
#include "serve/pages.h"

namespace {

using namespace marvanel;

// A value reads back unchanged when reading has nothing to trim, unquote or cut.
bool reads_back_unchanged(std::string_view value) {
    if (value.size() > platform::profile_value_limit) return false;
    for (char c : value) {
        if (c == '\r' || c == '\n' || c == '\0') return false;
    }
    if (!value.empty() && (value.front() == ' ' || value.front() == '\t' || value.back() == ' ' ||
                           value.back() == '\t')) {
        return false;
    }
    return !(value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
             value.back() == value.front());
}

void check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    (void)truncate_to_int32(text_to_number(input));
    const std::string entry = integer_entry_text(input);
    // The rewritten text is a fixed point: reading it again gives the same text.
    check(integer_entry_text(entry) == entry);

    // The input is a file's content, a 0x01 byte, then the value to store.
    const std::size_t split = input.find('\x01');
    const std::string_view content = input.substr(0, split);
    const std::string_view value = split == std::string_view::npos ? "" : input.substr(split + 1);
    (void)platform::find_profile_value(content, "part1", "PrefixContent");
    const std::string written =
        platform::set_profile_value(content, "part1", "PrefixContent", value);
    if (reads_back_unchanged(value)) {
        check(platform::find_profile_value(written, "part1", "PrefixContent") == value);
    }
    // A code the service takes is short, whole UTF-8 without NUL, and trimmed.
    const serve::CodeInput code = serve::read_code(input);
    if (code.refusal == serve::CodeRefusal::None) {
        check(code.code.size() <= serve::max_code_bytes);
        check(code.code.find('\0') == std::string::npos);
        check(serve::read_code(code.code).code == code.code);
        (void)serve::is_malformed(code.code, true);
    }
    for (const char c : serve::html_escape(input)) {
        check(c != '<' && c != '>' && c != '"' && c != '\'');
    }
    // Without a trusted proxy the header is never believed.
    check(serve::client_address("192.0.2.1", input, {}) == "192.0.2.1");
    const std::string forwarded = serve::client_address("127.0.0.1", input, {"127.0.0.1"});
    check(forwarded == "127.0.0.1" || !serve::normal_address(forwarded).empty());
    (void)serve::rate_limit_key(forwarded);
    // Other sections and keys are found as before.
    check(platform::find_profile_value(written, "Sequence", "start") ==
          platform::find_profile_value(content, "Sequence", "start"));
    return 0;
}
