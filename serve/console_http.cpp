// SPDX-License-Identifier: MIT
#include "serve/console_http.h"

#include <sodium.h>

#include <array>

namespace marvanel::serve {

namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

std::string form_decode(std::string_view text) {
    std::string plus(text);
    for (char& c : plus) {
        if (c == '+') c = ' ';
    }
    return percent_decode(plus);
}

}  // namespace

Fields form_fields(std::string_view body) {
    Fields fields;
    while (!body.empty()) {
        const std::size_t amp = body.find('&');
        const std::string_view pair = body.substr(0, amp);
        body = amp == std::string_view::npos ? std::string_view{} : body.substr(amp + 1);
        if (pair.empty()) continue;
        const std::size_t eq = pair.find('=');
        fields.emplace_back(form_decode(pair.substr(0, eq)),
                            eq == std::string_view::npos ? std::string{}
                                                         : form_decode(pair.substr(eq + 1)));
    }
    return fields;
}

std::string field_value(const Fields& fields, std::string_view name) {
    for (const auto& [key, value] : fields) {
        if (key == name) return value;
    }
    return {};
}

std::string cookie_value(const HttpRequest& request, std::string_view name) {
    for (const auto& [header, value] : request.headers) {
        if (header != "cookie") continue;
        std::string_view rest = value;
        while (!rest.empty()) {
            const std::size_t semi = rest.find(';');
            const std::string_view pair = trimmed(rest.substr(0, semi));
            rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
            const std::size_t eq = pair.find('=');
            if (eq != std::string_view::npos && trimmed(pair.substr(0, eq)) == name) {
                return std::string(trimmed(pair.substr(eq + 1)));
            }
        }
    }
    return {};
}

std::string console_cookie(std::string_view name, std::string_view value, bool secure) {
    std::string cookie = std::string(name) + "=" + std::string(value) +
                         "; Path=/admin; HttpOnly; SameSite=Strict";
    if (value.empty()) cookie += "; Max-Age=0";
    if (secure) cookie += "; Secure";
    return cookie;
}

std::string random_token() {
    std::array<unsigned char, 32> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    char text[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(text, sizeof text, bytes.data(), bytes.size(),
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    return text;
}

std::string token_hash(std::string_view token) {
    std::array<unsigned char, 32> hash{};
    crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(token.data()),
                       token.size(), nullptr, 0);
    char hex[65];
    sodium_bin2hex(hex, sizeof hex, hash.data(), hash.size());
    return hex;
}

}  // namespace marvanel::serve
