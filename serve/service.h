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
#include "serve/rate_limit.h"
#include "serve/register_pool.h"

namespace httplib {
class Server;
}

namespace marvanel::serve {

/// How the service listens and whom it believes.
struct ServeOptions {
    std::string host = "127.0.0.1";
    int port = 8080;  // 0 picks a free port
    std::vector<std::string> trusted_proxies;  // addresses whose X-Forwarded-For is believed
    RateLimits limits;
    bool check_character = false;  // every code ends in a check character
    CodeReading reading;           // how a typed code is read back to its issued text
    std::size_t connections = 1;  // registers open at once
    int threads = 16;             // connections served at once, keep-alive ones included
};

/// What the service needs from the register: a way to open one, and the code's hash.
struct CheckBackend {
    RegisterPool::Opener open;
    std::function<registry::CodeHash(registry::Register&, std::string_view code)> hash;
};

/// The checking service: the JSON API, the pages for buyers, rate limits and an access line
/// per request. Answers from several threads; stop() may come from any thread.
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

  private:
    struct Answer;
    void route();
    Answer check(const std::string& raw_code, const std::string& client,
                 const std::string& user_agent);
    void log_access(const std::string& line);
    /// The first of a typed code's readings the register holds, else the code as typed.
    const std::string& registered_reading(registry::Register& reg,
                                          const std::vector<std::string>& readings) const;

    ServeOptions options_;
    CheckBackend backend_;
    std::ostream& access_log_;
    std::mutex log_mutex_;
    RegisterPool pool_;
    RateLimiter limiter_;
    std::unique_ptr<httplib::Server> server_;
};

}  // namespace marvanel::serve
