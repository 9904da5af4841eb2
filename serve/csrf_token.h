// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <chrono>
#include <string>
#include <string_view>

namespace marvanel::serve {

/// The service's secret for form tokens: random at each start, so a restart ends every token.
struct CsrfKey {
    std::array<unsigned char, 32> bytes{};
    /// A fresh random key.
    static CsrfKey random();
};

/// A token for a form, bound to `binding` (a session's id, or the form's own cookie) and to
/// the time it was made: "<seconds>.<mac>" in URL-safe text.
std::string csrf_token(const CsrfKey& key, std::string_view binding,
                       std::chrono::system_clock::time_point now);

/// Whether `token` was made by csrf_token with this key and binding no longer than `max_age`
/// ago; compared in constant time.
bool csrf_token_valid(const CsrfKey& key, std::string_view binding, std::string_view token,
                      std::chrono::system_clock::time_point now,
                      std::chrono::seconds max_age = std::chrono::hours(8));

}  // namespace marvanel::serve
