// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

#include "registry/register.h"
#include "serve/code_input.h"

namespace marvanel::serve {

/// Text made safe for HTML content and quoted attribute values.
std::string html_escape(std::string_view text);

/// "2026年12月13日 14:05:09" from an ISO 8601 time; the text itself when it is not one.
std::string readable_time(std::string_view iso);

/// The form page: a code field and a button, nothing else needed to check a code.
std::string form_page();

/// The page for a counted check of `code`.
std::string result_page(std::string_view code, const registry::CheckResult& result);

/// The page for a code that cannot be any issued code.
std::string invalid_page(std::string_view code);

/// The page for a code the request could not carry (too long, NUL, not UTF-8).
std::string refused_page(CodeRefusal refusal);

/// The page for a client over its limit.
std::string limited_page(int retry_after_seconds);

/// The page for a register that cannot answer now.
std::string unavailable_page();

/// The page for an address that leads nowhere.
std::string not_found_page();

}  // namespace marvanel::serve
