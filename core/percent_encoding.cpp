// SPDX-License-Identifier: MIT
#include "core/percent_encoding.h"

namespace marvanel {
namespace {

// ASCII only, whatever the locale: std::isalnum may take bytes of a multibyte character.
bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.' || c == '_' || c == '~';
}

}  // namespace

void append_percent_encoded(std::string& out, std::string_view bytes) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (unreserved(c)) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
}

std::string percent_encoded(std::string_view bytes) {
    std::string out;
    append_percent_encoded(out, bytes);
    return out;
}

}  // namespace marvanel
