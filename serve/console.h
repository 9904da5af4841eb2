// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/time_zone.h"
#include "registry/register.h"
#include "serve/console_login_guard.h"
#include "serve/console_sessions.h"
#include "serve/csrf_token.h"
#include "serve/http_server.h"
#include "serve/register_pool.h"

namespace marvanel::serve {

/// The maker's console under /admin/.
struct ConsoleOptions {
    bool enabled = false;
    std::chrono::seconds idle_limit = std::chrono::hours(8);  // a session idle longer ends
    LoginLimits login;
    registry::SuspicionLimits suspicion;
    platform::TimeZone zone;  // the zone its pages show times in
};

/// The console's pages: sign-in, the batches with their states, checks per day, suspected
/// copies and guessing, the reports; each list also as CSV and as JSON under /admin/api/.
/// Register work and password checks run on the service's workers.
class Console {
  public:
    using Log = std::function<void(const std::string&)>;

    Console(ConsoleOptions options, RegisterPool& pool, std::vector<std::string> trusted_proxies,
            Log log);

    /// Whether the path is the console's: "/admin" and everything under "/admin/".
    static bool owns(const std::string& path);
    /// Answers a request for one of the console's paths from `client`.
    Routed route(const HttpRequest& request, const std::string& client);

    struct Visit;

  private:
    Routed route_login(const HttpRequest& request, const std::string& client, bool secure);
    Routed route_signed_in(const HttpRequest& request, const Visit& visit);
    Routed route_state(const HttpRequest& request, const Visit& visit);
    Routed route_list(const HttpRequest& request, const Visit& visit);
    HttpResponse sign_in(const std::string& name, const std::string& password,
                         const std::string& form_cookie, bool secure);
    bool password_matches(registry::Register& reg, const std::string& name,
                          const std::string& password);
    HttpResponse unavailable(const registry::RegisterError& error, bool api);
    bool is_https(const HttpRequest& request) const;

    ConsoleOptions options_;
    RegisterPool& pool_;
    std::vector<std::string> trusted_proxies_;
    Log log_;
    CsrfKey csrf_key_;
    SessionTable sessions_;
    LoginGuard guard_;
    std::once_flag dummy_once_;
    std::string dummy_hash_;  // verified for unknown names, so they take as long as known ones
};

}  // namespace marvanel::serve
