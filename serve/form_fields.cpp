// SPDX-License-Identifier: MIT
#include "serve/form_fields.h"

#include <cctype>

namespace marvanel::serve {

namespace {

// Pluses become spaces before percent-decoding, so "a+b%2Bc" gives "a b+c": an encoded plus stays
// a plus.
std::string decoded(std::string_view text) {
    std::string plus_as_space(text);
    for (char& c : plus_as_space) {
        if (c == '+') c = ' ';
    }
    return percent_decode(plus_as_space);
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

Fields form_fields(std::string_view body) {
    Fields fields;
    while (!body.empty()) {
        const std::size_t amp = body.find('&');
        const std::string_view pair = body.substr(0, amp);
        body = amp == std::string_view::npos ? std::string_view{} : body.substr(amp + 1);
        // Empty pairs, as from "a=1&&b=2" or a trailing '&', are skipped.
        if (pair.empty()) continue;
        const std::size_t equals = pair.find('=');
        // A pair without '=' becomes a field with an empty value. Repeated names are all kept, in
        // order.
        fields.emplace_back(decoded(pair.substr(0, equals)),
                            equals == std::string_view::npos ? std::string()
                                                             : decoded(pair.substr(equals + 1)));
    }
    return fields;
}

std::string field_value(const Fields& fields, std::string_view name) {
    for (const auto& [key, value] : fields) {
        if (key == name) return value;
    }
    return {};
}

// Matches the header name "cookie" in small letters, as read_request stores it. Values come back
// trimmed but not percent-decoded.
std::string cookie_value(const HttpRequest& request, std::string_view name) {
    for (const auto& [header, value] : request.headers) {
        if (header != "cookie") continue;
        std::string_view rest = value;
        while (!rest.empty()) {
            const std::size_t semicolon = rest.find(';');
            const std::string_view pair = trimmed(rest.substr(0, semicolon));
            rest = semicolon == std::string_view::npos ? std::string_view{} : rest.substr(semicolon + 1);
            const std::size_t equals = pair.find('=');
            // The first pair of that name wins, across all Cookie headers in their order. A pair
            // without '=' is passed over.
            if (equals != std::string_view::npos && trimmed(pair.substr(0, equals)) == name) {
                return std::string(trimmed(pair.substr(equals + 1)));
            }
        }
    }
    return {};
}

// Only content_type is lowered, so type must be given in small letters.
bool is_media_type(std::string content_type, std::string_view type) {
    for (char& c : content_type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The next character must end the type. "text/plainx" does not match "text/plain", while
    // "Text/Plain; charset=utf-8" does.
    if (!content_type.starts_with(type)) return false;
    return content_type.size() == type.size() || content_type[type.size()] == ';' ||
           content_type[type.size()] == ' ';
}

}  // namespace marvanel::serve
