// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/code_reading.h"
#include "registry/register.h"
#include "serve/console.h"
#include "serve/check_log_keeper.h"
#include "serve/http_server.h"
#include "serve/rate_limit.h"
#include "serve/register_pool.h"

namespace marvanel::serve {

/// How the service listens and whom it believes.
struct ServeOptions {
    std::string host = "127.0.0.1";
    int port = 8080;  // 0 picks a free port
    std::vector<std::string> trusted_proxies;  // addresses whose X-Forwarded-For is believed
    RateLimits limits;
    bool check_character = false;  // every code ends in a check character
    CodeReading reading;           // how a typed code is read back to its issued text
    std::size_t connections = 1;   // registers open at once, each with a thread of its own
    std::size_t per_address_connections = 32;  // open connections one address may hold
    ConsoleOptions console;        // the maker's console under /admin/, off unless enabled
    int keep_checks_days = 400;  // the check log's rows are forgotten after this; 0 keeps all
};

/// What the service needs from the register: a way to open one, and the code's hash.
struct CheckBackend {
    RegisterPool::Opener open;
    std::function<registry::CodeHash(registry::Register&, std::string_view code)> hash;
};

/// The checking service: the JSON API, the pages for buyers, rate limits and an access line
/// per request. Register work runs on threads of its own; stop() may come from any thread.
class Service {
  public:
    /// Opens the first register; throws RegisterError when it cannot be used.
    Service(ServeOptions options, CheckBackend backend, std::ostream& access_log);
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    /// Binds the listening socket; the port bound, or -1 with the reason in `error`.
    int bind(std::string& error);
    /// Serves until stop(); false when serving failed.
    bool run();
    /// Ends run(): no new connection is taken and the requests under way finish.
    void stop();

    struct Answer;
    /// Whether the answer is a page for a person or JSON for a program.
    enum class Form { Page, Json };

  private:
    Routed route(const HttpRequest& request);
    Routed route_check(const HttpRequest& request, const std::string& raw_code, Form form,
                       bool counted);
    Routed route_api(const HttpRequest& request);
    Answer check(const std::vector<std::string>& readings, const std::string& client,
                 const std::string& user_agent, bool counted);
    HttpResponse refuse(const HttpRequest& request, int status) const;
    void log_request(const HttpRequest& request, const HttpResponse& response, double ms);
    void log_access(const std::string& line);
    std::string client_of(const HttpRequest& request) const;
    /// The first of a typed code's readings the register holds, else the code as typed.
    const std::string& registered_reading(registry::Register& reg,
                                          const std::vector<std::string>& readings) const;

    ServeOptions options_;
    CheckBackend backend_;
    std::ostream& access_log_;
    std::mutex log_mutex_;
    RegisterPool pool_;
    RateLimiter limiter_;
    std::unique_ptr<Console> console_;  // set when the console is enabled
    HttpServer server_;
    CheckLogKeeper keeper_;  // last: stopped first
};

}  // namespace marvanel::serve
