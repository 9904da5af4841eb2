// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

#include "serve/form_fields.h"
#include "serve/http_message.h"

namespace marvanel::serve {

/// A Set-Cookie value kept from script and from other sites: HttpOnly, SameSite=Strict,
/// Path=/admin, Secure when the page came over https. An empty value ends the cookie.
std::string console_cookie(std::string_view name, std::string_view value, bool secure);

/// 32 fresh random bytes in URL-safe base64.
std::string random_token();

/// A token's hash in hex, for keeping it without keeping the token.
std::string token_hash(std::string_view token);

}  // namespace marvanel::serve
