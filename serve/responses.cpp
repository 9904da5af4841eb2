// SPDX-License-Identifier: MIT
#include "serve/responses.h"

#include <nlohmann/json.hpp>

#include "serve/pages.h"

namespace marvanel::serve {

namespace {

// Pages and answers may hold a buyer's code: never cached, never sent on as a referrer,
// never framed, and no script, style or form target from anywhere else.
HttpResponse with_common_headers(int status, std::string body, const char* type) {
    return HttpResponse{
        .status = status,
        .headers = {{"Content-Type", type},
                    {"Cache-Control", "no-store"},
                    {"Referrer-Policy", "no-referrer"},
                    {"X-Content-Type-Options", "nosniff"},
                    {"Content-Security-Policy",
                     "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; "
                     "base-uri 'none'; frame-ancestors 'none'"}},
        .body = std::move(body)};
}

}  // namespace

HttpResponse html_response(int status, const std::string& html) {
    return with_common_headers(status, html, "text/html; charset=utf-8");
}

HttpResponse json_response(int status, const nlohmann::json& body) {
    return with_common_headers(status, body.dump(), "application/json; charset=utf-8");
}

HttpResponse json_error(int status, std::string_view message) {
    return json_response(status, nlohmann::json{{"error", message}});
}

HttpResponse not_allowed(bool api, const char* allow) {
    HttpResponse response =
        api ? json_error(405, "method not allowed") : html_response(405, not_found_page());
    response.headers.emplace_back("Allow", allow);
    return response;
}

HttpResponse with_retry_after(HttpResponse response, int seconds) {
    response.headers.emplace_back("Retry-After", std::to_string(seconds));
    return response;
}

}  // namespace marvanel::serve
