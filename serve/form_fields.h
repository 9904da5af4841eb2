// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

#include "serve/http_message.h"

namespace marvanel::serve {

/// The fields of an application/x-www-form-urlencoded body, in order: '+' is a space, %XX
/// its byte.
Fields form_fields(std::string_view body);

/// The first field of that name, or empty.
std::string field_value(const Fields& fields, std::string_view name);

/// The value of a cookie the request carries (every Cookie header is read), or empty.
std::string cookie_value(const HttpRequest& request, std::string_view name);

/// Whether the Content-Type names this media type, parameters after it allowed.
bool is_media_type(std::string content_type, std::string_view type);

}  // namespace marvanel::serve
