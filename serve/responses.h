// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "serve/http_message.h"

namespace marvanel::serve {

/// An HTML answer with the security headers every answer carries.
HttpResponse html_response(int status, const std::string& html);

/// A JSON answer with the security headers every answer carries.
HttpResponse json_response(int status, const nlohmann::json& body);

/// {"error": message} with the status.
HttpResponse json_error(int status, std::string_view message);

/// A 405 that names the one method the path takes.
HttpResponse not_allowed(bool api, const char* allow);

/// Adds Retry-After in whole seconds.
HttpResponse with_retry_after(HttpResponse response, int seconds);

}  // namespace marvanel::serve
