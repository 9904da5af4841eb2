// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "check/code_check.h"
#include "core/code_reading.h"
#include "registry/register.h"
#include "serve/console.h"
#include "serve/check_log_keeper.h"
#include "serve/http_server.h"
#include "serve/pages.h"
#include "serve/rate_limit.h"
#include "serve/register_pool.h"
#include "serve/report_desk.h"

namespace marvanel::serve {

/// How the service listens and whom it believes.
struct ServeOptions {
    std::string host = "127.0.0.1";
    int port = 8080;  // 0 picks a free port
    std::vector<std::string> trusted_proxies;  // addresses whose X-Forwarded-For is believed
    RateLimits limits;
    /// How a typed code is read back to its issued text, in place of the rules of the
    /// register's batch layouts; none: the layouts' rules.
    std::optional<CodeReading> reading;
    Brand brand;                   // who the pages name, and the zone their times are in
    std::size_t registers = 1;     // registers open at once, each with a thread of its own
    // Buyers' reports, in buckets apart from the checks'; none: as many as checks.
    std::optional<RateLimits> report_limits;
    std::size_t per_address_connections = 32;  // open connections one address may hold
    ConsoleOptions console;        // the maker's console under /admin/, off unless enabled
    int keep_checks_days = 400;  // the check log's rows are forgotten after this; 0 keeps all
};

/// What the service needs from the register: a way to open one.
struct CheckBackend {
    RegisterPool::Opener open;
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
    /// What the service keeps of the register's batches: their facts by number and the
    /// reading rules of their layouts, read again when a result names a batch it lacks or
    /// when it is older than catalog_age, so a check costs no statement for them.
    struct Catalog {
        check::CodeCheck check;
        std::map<std::int64_t, registry::BatchFacts> facts;
        std::chrono::steady_clock::time_point read_at{};
        bool read = false;  // false until the register first listed its batches
    };
    std::shared_ptr<const Catalog> catalog() const;
    bool stale(const Catalog& catalog, std::chrono::seconds age) const;
    std::shared_ptr<const Catalog> read_catalog(registry::Register& reg);
    std::vector<std::string> readings_of(const Catalog& catalog, const std::string& code,
                                         Form form) const;

    Routed route(const HttpRequest& request);
    Routed route_check(const HttpRequest& request, const std::string& raw_code, Form form,
                       bool counted);
    Routed route_api(const HttpRequest& request);
    /// Looks the readings up and counts the check; with no readings, reads the batches
    /// again first and takes from `limit_key`'s limit once the code is readable.
    Answer check(std::vector<std::string> readings, const std::string& code, Form form,
                 const std::string& client, const std::string& user_agent, bool counted,
                 const std::string& limit_key);
    /// The batch's facts for its page, the batches read again when they lack it or are old.
    BatchShown batch_shown(registry::Register& reg, std::shared_ptr<const Catalog> known,
                           std::int64_t batch);
    HttpResponse refuse(const HttpRequest& request, int status) const;
    void log_request(const HttpRequest& request, const HttpResponse& response, double ms);
    void log_access(const std::string& line);
    std::string client_of(const HttpRequest& request) const;

    ServeOptions options_;
    CheckBackend backend_;
    std::ostream& access_log_;
    std::mutex log_mutex_;
    mutable std::mutex catalog_mutex_;
    std::shared_ptr<const Catalog> catalog_;
    RegisterPool pool_;
    RateLimiter limiter_;
    ReportDesk reports_;
    std::unique_ptr<Console> console_;  // set when the console is enabled
    HttpServer server_;
    CheckLogKeeper keeper_;  // last: stopped first
};

}  // namespace marvanel::serve
