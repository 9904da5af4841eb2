// SPDX-License-Identifier: MIT
#include "serve/http_message.h"

namespace marvanel::serve {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Returns a pointer into fields, or null, so has_header can tell an empty value from a missing
// header.
const std::string* first(const Fields& fields, std::string_view name) {
    for (const auto& [key, value] : fields) {
        if (key == name) return &value;
    }
    return nullptr;
}

}  // namespace

std::string HttpRequest::header(std::string_view name) const {
    const std::string* value = first(headers, name);
    return value != nullptr ? *value : std::string();
}

bool HttpRequest::has_header(std::string_view name) const {
    return first(headers, name) != nullptr;
}

std::string HttpRequest::query_value(std::string_view name) const {
    const std::string* value = first(query, name);
    return value != nullptr ? *value : std::string();
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t k = 0; k < text.size(); ++k) {
        // Both hex digits are needed: "a%41%zz%4" becomes "aA%zz%4", with the bad and cut-off
        // escapes kept as text.
        if (text[k] == '%' && k + 2 < text.size()) {
            const int high = hex_value(text[k + 1]);
            const int low = hex_value(text[k + 2]);
            if (high >= 0 && low >= 0) {
                // %00 yields a real NUL byte inside the string, which the service can then see and
                // refuse.
                out += static_cast<char>(high * 16 + low);
                k += 2;
                continue;
            }
        }
        out += text[k];
    }
    return out;
}

}  // namespace marvanel::serve
