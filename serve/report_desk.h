// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "registry/register.h"
#include "serve/csrf_token.h"
#include "serve/http_server.h"
#include "serve/rate_limit.h"
#include "serve/register_pool.h"
#include "serve/report_input.h"

namespace marvanel::serve {

/// What the report desk takes from the service it is part of.
struct ReportBackend {
    /// The register connections, shared with the checks.
    RegisterPool* pool = nullptr;
    /// A typed code's keyed hash (of the first reading the register holds, else of the code
    /// as typed) and that code's record; none when it is not registered.
    std::function<std::pair<registry::CodeHash, std::optional<registry::Lookup>>(
        registry::Register&, const std::string& code)>
        find;
    /// The client a request comes from, as the checks are counted under.
    std::function<std::string(const HttpRequest&)> client;
    /// Writes a line to the service's log.
    std::function<void(const std::string&)> log;
};

/// Buyers' reports of fakes: the form page (GET /report), the form's post (POST /report,
/// with a CSRF token bound to a cookie of the form's own) and the JSON API (POST
/// /api/v1/reports). Reports are limited per client in buckets of their own, apart from
/// the checks', and stored on the register's threads.
class ReportDesk {
  public:
    ReportDesk(RateLimits limits, ReportBackend backend);

    /// Whether the path is the desk's.
    static bool handles(const std::string& path);
    /// Answers a request for one of the desk's paths.
    Routed route(const HttpRequest& request);
    /// The answer to a request for the form the HTTP layer refused itself (413, 400).
    static HttpResponse refused(int status);

  private:
    Routed form_page(const HttpRequest& request);
    Routed post_form(const HttpRequest& request);
    Routed post_json(const HttpRequest& request);
    /// The answer for a stored report, and for one refused or not stored (429, 503, 500).
    using Stored = std::function<HttpResponse(std::int64_t number)>;
    using Failed = std::function<HttpResponse(int status, int retry_after)>;
    Routed store(const HttpRequest& request, ReportInput input, Stored stored, Failed failed);
    /// The report's number, or none with the answer's status in `status`.
    std::optional<std::int64_t> add(const ReportInput& input, const std::string& client,
                                    int& status);

    CsrfKey key_;
    RateLimiter limiter_;
    ReportBackend backend_;
};

}  // namespace marvanel::serve
