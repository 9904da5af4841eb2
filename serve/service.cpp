// SPDX-License-Identifier: MIT
#include "serve/service.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "check/code_text.h"
#include "check/verdict.h"
#include "core/percent_encoding.h"
#include "platform/process_identity.h"
#include "serve/check_intent.h"
#include "serve/client_address.h"
#include "serve/code_input.h"
#include "serve/pages.h"
#include "serve/register_failure.h"
#include "serve/responses.h"

namespace marvanel::serve {

namespace {

using json = nlohmann::json;
using Status = registry::CheckResult::Status;

// Cap on the user agent kept with a counted check, in bytes; clean_text may drop a few more bytes
// so the text ends on a whole character.
constexpr std::size_t max_user_agent_bytes = 512;
// Sent as Retry-After with every Unavailable answer, whether the register failed or the register
// threads could not take the check.
constexpr int retry_after_busy_seconds = 5;
// How long the batches' facts and layouts are kept before a check reads them again.
constexpr auto catalog_age = std::chrono::seconds(30);
// A code no known layout reads may belong to a batch made since: its layouts are read again
// when they are older than this, so a maker's first check of a new batch is not "invalid".
constexpr auto invalid_recheck_age = std::chrono::seconds(3);

// An unknown code answers with the status word alone; any other status adds the check count, the
// first check's time and the batch number from the result.
json result_json(const registry::CheckResult& result) {
    json body{{"status", check::verdict_word(check::verdict_of(result.status))}};
    if (result.status != Status::Unknown) {
        body["checks"] = result.checks;
        body["first_checked_at"] = result.first_checked_at;
        body["batch"] = result.batch;
    }
    return body;
}

// What a look-up that counts nothing tells a buyer, in the form of a check's answer.
registry::CheckResult uncounted_result(const std::optional<registry::Lookup>& found) {
    // With no row found the answer is a default-built result; otherwise the row's state is mapped
    // to a check status and its count, first check and batch are passed on unchanged, so nothing
    // is added to the count.
    if (!found) return {};
    return {.status = check::status_of(found->state), .checks = found->checks,
            .first_checked_at = found->first_checked_at, .batch = found->batch};
}

// A text from the request for the log or the register: valid UTF-8 without control
// characters, cut to `max` bytes on a character boundary.
std::string clean_text(std::string_view text, std::size_t max) {
    // Validity is judged once for the whole text: when it is not valid UTF-8, every byte from 0x80
    // up becomes '?', while valid UTF-8 keeps them as they are.
    const bool utf8 = check::is_utf8(text);
    std::string out;
    for (const char c : text.substr(0, max)) {
        const auto byte = static_cast<unsigned char>(c);
        out += byte < 0x20 || byte == 0x7F || (!utf8 && byte >= 0x80) ? '?' : c;
    }
    // When the text was cut, trailing continuation bytes (10xxxxxx) are dropped and then the lead
    // byte they followed, so no part of a character is left at the end. Example: max 4 over "ab€"
    // (61 62 E2 82 AC) keeps 61 62 E2 82, pops 82 and then E2, and gives "ab".
    if (text.size() > max) {
        while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
        if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0) out.pop_back();
    }
    return out;
}

// Every X-Forwarded-For header, in order, as one list.
std::string forwarded_for(const HttpRequest& request) {
    // Names are matched in lower case only, and the values are joined with commas, since repeated
    // headers of one name read as one comma-separated list.
    std::string all;
    for (const auto& [name, value] : request.headers) {
        if (name != "x-forwarded-for") continue;
        if (!all.empty()) all += ',';
        all += value;
    }
    return all;
}

// The comparison ignores case. The type must be exactly application/json or be followed by ';' or
// a space, so "application/jsonx" is refused.
bool is_json_type(std::string content_type) {
    for (char& c : content_type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    constexpr std::string_view type = "application/json";
    if (!content_type.starts_with(type)) return false;
    return content_type.size() == type.size() || content_type[type.size()] == ';' ||
           content_type[type.size()] == ' ';
}

// The code in a page's path: "/c/CODE" or "/C/CODE"; none for any other path.
std::optional<std::string> code_in_path(const std::string& path) {
    // A path of exactly "/c/" passes and gives an empty code, which route_check answers as
    // invalid.
    if (path.size() < 3 || path[0] != '/' || (path[1] != 'c' && path[1] != 'C') || path[2] != '/') {
        return std::nullopt;
    }
    return path.substr(3);
}

// The route the access log shows: a path that may hold a code is never written out.
std::string_view route_name(const std::string& path) {
    // This test comes before the fixed routes so that a code never reaches the log. Any other path
    // is reduced to "/…" or "/api/…", so nothing a client typed in the path is written out.
    if (code_in_path(path)) return "/c/…";
    for (const std::string_view known :
         {"/", "/check", "/api/v1/checks", "/report", "/api/v1/reports"}) {
        if (path == known) return known;
    }
    if (Console::owns(path)) return "/admin/…";
    return path.starts_with("/api/") ? "/api/…" : "/…";
}

// The user agent sits between double quotes in the access line. Quotes and backslashes become
// single quotes so the value cannot end its field early.
std::string quoted_free(std::string text) {
    for (char& c : text) {
        if (c == '"' || c == '\\') c = '\'';
    }
    return text;
}

// An answer ready at once, with no work left for a register thread.
Routed now(HttpResponse response) {
    return Routed{.now = std::move(response), .later = {}, .busy = {}};
}

}  // namespace

// What a check came to, before respond turns it into a page or JSON. The refusal is read only for
// Refused, retry_after only for Limited, and batch only for a counted page.
struct Service::Answer {
    enum class Kind { Refused, Invalid, Limited, Counted, Unavailable };
    Kind kind = Kind::Unavailable;
    CodeRefusal refusal = CodeRefusal::None;
    int retry_after = 0;
    int status = 503;  // when unavailable
    registry::CheckResult result;
    BatchShown batch;
    std::string code;
};

namespace {

// Refusals give 400, invalid codes and counted results 200, and limits 429 with the limiter's
// Retry-After. Any other kind falls to the shared answer at the end, with answer.status (503
// unless set) and a fixed Retry-After.
HttpResponse respond(Service::Form form, const Service::Answer& answer, const Brand& brand) {
    using Kind = Service::Answer::Kind;
    const bool page = form == Service::Form::Page;
    switch (answer.kind) {
        case Kind::Refused:
            return page ? html_response(400, refused_page(answer.refusal, brand))
                        : json_error(400, refusal_text(answer.refusal));
        case Kind::Invalid:
            return page ? html_response(200, invalid_page(answer.code, brand))
                        : json_response(200, json{{"status", "invalid"}});
        case Kind::Limited:
            return with_retry_after(
                page ? html_response(429, limited_page(answer.retry_after, brand))
                     : json_response(429, json{{"error", "too many checks"},
                                               {"retry_after", answer.retry_after}}),
                answer.retry_after);
        case Kind::Counted:
            return page ? html_response(200, result_page(answer.code, answer.result, brand, answer.batch))
                        : json_response(200, result_json(answer.result));
        case Kind::Unavailable: break;
    }
    return with_retry_after(page ? html_response(answer.status, unavailable_page(brand))
                                 : json_error(answer.status, "the register cannot answer now"),
                            retry_after_busy_seconds);
}

}  // namespace

// Members are built in declaration order, so pool_ exists before reports_ and console_ are given
// its address, and the log mutex exists before any lambda here can call log_access.
Service::Service(ServeOptions options, CheckBackend backend, std::ostream& access_log)
    : options_(std::move(options)),
      backend_(std::move(backend)),
      access_log_(access_log),
      pool_(backend_.open, options_.registers),
      limiter_(options_.limits),
      reports_(options_.report_limits.value_or(options_.limits),
               ReportBackend{
                   .pool = &pool_,
                   // A report is kept under the code the buyer's check was counted on.
                   .find = [this](registry::Register& reg, const std::string& code) {
                       // A code no layout reads is kept as typed: the report is still worth having.
                       std::vector<std::string> readings = readings_of(*catalog(), code, Form::Json);
                       // A code with no reading is looked up as typed, so the report can still
                       // land on a row, or else keeps the hash of the typed text.
                       if (readings.empty()) readings.push_back(code);
                       // registered_reading chooses among the readings by looking up each
                       // candidate's hash with this register's code key; the chosen text's hash is
                       // returned together with its own look-up.
                       const auto hash = reg.code_key().hash(check::registered_reading(
                           readings, [&reg](const std::string& text) {
                               return reg.look_up(reg.code_key().hash(text)).has_value();
                           }));
                       return std::pair{hash, reg.look_up(hash)};
                   },
                   .client = [this](const HttpRequest& request) { return client_of(request); },
                   .log = [this](const std::string& line) { log_access(line); }}),
      console_(options_.console.enabled
                   ? std::make_unique<Console>(options_.console, pool_, options_.trusted_proxies,
                                               [this](const std::string& line) { log_access(line); })
                   : nullptr),
      server_(
          HttpLimits{
              .connections = {.per_address = options_.per_address_connections,
                              .unlimited = {options_.trusted_proxies.begin(),
                                            options_.trusted_proxies.end()}},
              .workers = options_.registers == 0 ? 1 : options_.registers},
          HttpHandlers{
              .route = [this](const HttpRequest& request) { return route(request); },
              .refuse = [this](const HttpRequest& request,
                               int status) { return refuse(request, status); },
              .log = [this](const HttpRequest& request, const HttpResponse& response,
                            double ms) { log_request(request, response, ms); }}),
      keeper_(backend_.open, options_.keep_checks_days,
              [this](const std::string& line) { log_access(line); }) {
    // A register that cannot list its batches now is asked again by the first check.
    catalog_ = std::make_shared<Catalog>();
    // A register that fails here is logged rather than thrown; catalog_ then stays the empty,
    // unread Catalog, and the first check reads the batches itself.
    try {
        auto reg = pool_.borrow();
        read_catalog(*reg);
    } catch (const registry::RegisterError& error) {
        log_access(failure_log_line(error, platform::iso_local_time()));
    }
}

Service::~Service() = default;

// The pointer is copied under the lock. A caller keeps its snapshot after read_catalog swaps in a
// newer one, and a published Catalog is never changed.
std::shared_ptr<const Service::Catalog> Service::catalog() const {
    std::lock_guard lock(catalog_mutex_);
    return catalog_;
}

// An unread catalog is always stale; a read one becomes stale once `age` has passed since read_at,
// measured on the steady clock so wall-clock changes have no effect.
bool Service::stale(const Catalog& catalog, std::chrono::seconds age) const {
    return !catalog.read || std::chrono::steady_clock::now() - catalog.read_at >= age;
}

// A whole new Catalog is built outside the lock and only the pointer is swapped under it, so
// checks never see one half built. A reading fixed in the options replaces the layouts' rules, but
// the batches' facts are still read. If batches() throws, catalog_ is left as it was.
std::shared_ptr<const Service::Catalog> Service::read_catalog(registry::Register& reg) {
    const std::vector<registry::Batch> batches = reg.batches();
    auto read = std::make_shared<Catalog>();
    read->check = options_.reading ? check::CodeCheck({check::LayoutRule{*options_.reading, {}}})
                                   : check::CodeCheck::of_batches(batches);
    for (const registry::Batch& batch : batches) read->facts.emplace(batch.number, batch.facts);
    read->read_at = std::chrono::steady_clock::now();
    read->read = true;
    std::lock_guard lock(catalog_mutex_);
    catalog_ = read;
    return read;
}

// For a page, "AB12./" gives the readings of "AB12./" first, then those of "AB12" that are not
// already there. A JSON code is never trimmed, and a code made only of dots and slashes trims to
// nothing and adds no readings.
std::vector<std::string> Service::readings_of(const Catalog& catalog, const std::string& code,
                                              Form form) const {
    std::vector<std::string> readings = catalog.check.readings(code);
    // A link may carry a sentence's full stop or a slash after the code: the code without
    // them is tried after the code as it came.
    std::string_view trimmed = code;
    while (form == Form::Page && !trimmed.empty() &&
           (trimmed.back() == '/' || trimmed.back() == '.')) {
        trimmed.remove_suffix(1);
    }
    if (!trimmed.empty() && trimmed.size() < code.size()) {
        for (std::string& text : catalog.check.readings(trimmed)) {
            if (std::find(readings.begin(), readings.end(), text) == readings.end()) {
                readings.push_back(std::move(text));
            }
        }
    }
    return readings;
}

// client_address decides from the peer, every forwarded-for value and the trusted proxies.
std::string Service::client_of(const HttpRequest& request) const {
    return client_address(request.peer, forwarded_for(request), options_.trusted_proxies);
}

// Order matters: the console and the report desk are asked before the /c/ and /check routes, so
// their paths never reach a check. Only "/" accepts HEAD.
Routed Service::route(const HttpRequest& request) {
    const std::string& path = request.path;
    const bool get = request.method == "GET";
    if (path == "/") return now(get || request.method == "HEAD" ? html_response(200, form_page(options_.brand))
                                                               : not_allowed(false, "GET"));
    // Asked only when the console is enabled; otherwise admin paths fall through to the 404 page.
    if (console_ && Console::owns(path)) return console_->route(request, client_of(request));
    if (path == "/api/v1/checks") {
        return request.method == "POST" ? route_api(request) : now(not_allowed(true, "POST"));
    }
    if (ReportDesk::handles(path)) return reports_.route(request);
    if (const auto code = code_in_path(path)) {
        // A look at the headers is no check.
        if (!get) return now(not_allowed(false, "GET"));
        // Whether a page view is counted is left to counts_as_check; a view that is not counted
        // only looks the code up.
        return route_check(request, *code, Form::Page, counts_as_check(request));
    }
    if (path == "/check" && get) {
        // The form's target: the code moves into the path, the address a label's QR code holds.
        const CodeInput input = read_code(request.query_value("code"));
        if (input.refusal != CodeRefusal::None) return now(html_response(400, refused_page(input.refusal, options_.brand)));
        HttpResponse moved = html_response(303, "");
        // An empty code goes back to the form. Any other code is percent-encoded into /c/ so that
        // it stays one path segment.
        moved.headers.emplace_back("Location", input.code.empty() ? "/" : "/c/" + percent_encoded(input.code));
        return now(std::move(moved));
    }
    // Unknown /api/ paths answer in JSON, and all other unknown paths with the page.
    return now(path.starts_with("/api/") ? json_error(404, "no such endpoint")
                                         : html_response(404, not_found_page(options_.brand)));
}

// The checks run in order: the content type (415), a parse that throws nothing (400), then an
// object holding "code" as a string (400). A check through the API always counts.
Routed Service::route_api(const HttpRequest& request) {
    if (!is_json_type(request.header("content-type"))) {
        return now(json_error(415, "the body must be JSON (Content-Type: application/json)"));
    }
    const json body = json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        return now(json_error(400, "the body must be a JSON object"));
    }
    const auto code = body.find("code");
    if (code == body.end() || !code->is_string()) {
        return now(json_error(400, "the body must hold \"code\" as a string"));
    }
    return route_check(request, code->get<std::string>(), Form::Json, true);
}

// Whatever can be answered on the request's thread (a refusal, an invalid code, a limit) is
// answered here. `later` runs the check on a register thread, and `busy` answers when no thread
// takes it.
Routed Service::route_check(const HttpRequest& request, const std::string& raw_code, Form form,
                            bool counted) {
    Answer answer;
    CodeInput input = read_code(raw_code);
    if (input.refusal != CodeRefusal::None) {
        answer.kind = Answer::Kind::Refused;
        answer.refusal = input.refusal;
        return now(respond(form, answer, options_.brand));
    }
    answer.code = std::move(input.code);
    const auto known = catalog();
    // Before the batches were ever read, the check reads them first.
    std::vector<std::string> readings =
        known->read ? readings_of(*known, answer.code, form) : std::vector<std::string>{};
    // A code no batch could have made is told so without a look-up and without counting as
    // a guess, unless the batches were read long ago: a new batch may have come since.
    if (readings.empty() && (answer.code.empty() || !stale(*known, invalid_recheck_age))) {
        answer.kind = Answer::Kind::Invalid;
        return now(respond(form, answer, options_.brand));
    }
    const std::string client = client_of(request);
    const std::string key = rate_limit_key(client);
    // The limit is charged here only for a readable code. An unreadable one is charged inside
    // check() once a reread makes it readable, which is why check() gets the key only when nothing
    // was taken here.
    const bool taken = !readings.empty();
    if (taken) {
        const RateDecision decision = limiter_.take(key, RateLimiter::Clock::now());
        if (!decision.allowed) {
            answer.kind = Answer::Kind::Limited;
            answer.retry_after = decision.retry_after_seconds;
            return now(respond(form, answer, options_.brand));
        }
    }
    // A check the register never answers takes nothing from the client's limit.
    const auto busy = [this, key, form, taken] {
        if (taken) limiter_.give_back(key);
        return respond(form, Answer{}, options_.brand);
    };
    // Everything is captured by value, since this runs after route_check has returned.
    auto later = [this, readings = std::move(readings), client, key, form, counted, taken,
                  user_agent = request.header("user-agent"), code = answer.code] {
        Answer done = check(readings, code, form, client, user_agent, counted, taken ? "" : key);
        done.code = code;
        // A charge made here is given back when the register fails; a charge made inside check()
        // is given back there.
        if (done.kind == Answer::Kind::Unavailable && taken) limiter_.give_back(key);
        return respond(form, done, options_.brand);
    };
    return Routed{.now = std::nullopt, .later = std::move(later), .busy = busy};
}

// Runs on a register thread and holds one borrowed register for the whole check.
Service::Answer Service::check(std::vector<std::string> readings, const std::string& code,
                               Form form, const std::string& client,
                               const std::string& user_agent, bool counted,
                               const std::string& limit_key) {
    Answer answer;
    bool took = false;  // from the limit here, so given back here if the register fails
    try {
        auto reg = pool_.borrow();
        auto known = catalog();
        if (readings.empty()) {
            // Invalid by batches read a while ago, or never read: read them and look again
            // (unless another check just did); a code now readable takes from the client's
            // limit as any check does.
            if (stale(*known, invalid_recheck_age)) known = read_catalog(*reg);
            readings = readings_of(*known, code, form);
            if (readings.empty()) {
                answer.kind = Answer::Kind::Invalid;
                return answer;
            }
            // This is reached only when route_check charged nothing, so limit_key is the client's
            // real key here.
            const RateDecision decision = limiter_.take(limit_key, RateLimiter::Clock::now());
            if (!decision.allowed) {
                answer.kind = Answer::Kind::Limited;
                answer.retry_after = decision.retry_after_seconds;
                return answer;
            }
            took = true;
        }
        // The reading the register holds is chosen by hashing each candidate with the register's
        // code key; the chosen text's hash is then counted or looked up.
        const std::string& issued =
            check::registered_reading(readings, [&](const std::string& text) {
                return reg->look_up(reg->code_key().hash(text)).has_value();
            });
        const registry::CodeHash hash = reg->code_key().hash(issued);
        // A counted check records the time, the client's network and the cleaned user agent; a
        // check that is not counted only reads the row.
        if (counted) {
            const registry::CheckRequest request{
                .at = platform::iso_local_time(),
                .client_network = client_network(client),
                .user_agent = clean_text(user_agent, max_user_agent_bytes)};
            answer.result = reg->count_check(hash, request);
        } else {
            answer.result = uncounted_result(reg->look_up(hash));
        }
        answer.kind = Answer::Kind::Counted;
        // `known` may be the snapshot from before a reread in this call; batch_shown reads again
        // when it lacks the batch.
        answer.batch = batch_shown(*reg, known, answer.result.batch);
    } catch (const registry::RegisterError& error) {
        log_access(failure_log_line(error, platform::iso_local_time()));
        if (took) limiter_.give_back(limit_key);
        answer.kind = Answer::Kind::Unavailable;
        answer.status = failure_answer(error.kind()).status;
    }
    return answer;
}

BatchShown Service::batch_shown(registry::Register& reg, std::shared_ptr<const Catalog> known,
                                std::int64_t batch) {
    // Batch 0 stands for a result that names no batch.
    if (batch == 0) return {};
    // A missing or old batch leads to one reread. If that fails, the older snapshot is used, and a
    // batch still missing shows nothing.
    if (!known->facts.contains(batch) || stale(*known, catalog_age)) {
        try {
            known = read_catalog(reg);
        } catch (const registry::RegisterError& error) {
            // The check is counted; the page goes without the batch's facts.
            log_access(failure_log_line(error, platform::iso_local_time()));
        }
    }
    const auto found = known->facts.find(batch);
    if (found == known->facts.end()) return {};
    return {.product = found->second.product, .made_on = found->second.made_on};
}

// Answers requests refused before routing: /report gets the report desk's own answer, /api/ paths
// get JSON with a reason chosen by status, and everything else gets the refused page with no
// particular refusal.
HttpResponse Service::refuse(const HttpRequest& request, int status) const {
    if (request.path == "/report") return ReportDesk::refused(status);
    if (request.path.starts_with("/api/")) {
        return json_error(status, status == 413   ? "the body is too large"
                                  : status == 500 ? "internal error"
                                                  : "the request cannot be read");
    }
    return html_response(status, refused_page(CodeRefusal::None, options_.brand));
}

void Service::log_request(const HttpRequest& request, const HttpResponse& response, double ms) {
    char took[32];
    std::snprintf(took, sizeof took, "%.1fms", ms);
    // The path itself is never written, only route_name. The method is cleaned and cut to 16 bytes
    // and the user agent to 200.
    log_access(platform::iso_local_time() + " " + client_of(request) + " \"" +
               clean_text(request.method, 16) + " " + std::string(route_name(request.path)) +
               "\" " + std::to_string(response.status) + " " +
               std::to_string(response.body.size()) + " " + took + " \"" +
               quoted_free(clean_text(request.header("user-agent"), 200)) + "\"");
}

// Many threads log at once: the mutex keeps each line whole, and every line is flushed at once.
void Service::log_access(const std::string& line) {
    std::lock_guard lock(log_mutex_);
    access_log_ << line << '\n' << std::flush;
}

int Service::bind(std::string& error) {
    return server_.bind(options_.host, options_.port, error);
}

bool Service::run() {
    return server_.run();
}

void Service::stop() {
    server_.stop();
}

}  // namespace marvanel::serve
