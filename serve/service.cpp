// SPDX-License-Identifier: MIT
#include "serve/service.h"

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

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

constexpr std::size_t max_user_agent_bytes = 512;
constexpr int retry_after_busy_seconds = 5;

std::string_view status_name(Status status) {
    switch (status) {
        case Status::Genuine: return "genuine";
        case Status::Unknown: return "unknown";
        case Status::Suspended: return "suspended";
        case Status::Recalled: return "recalled";
    }
    return "unknown";
}

json result_json(const registry::CheckResult& result) {
    json body{{"status", status_name(result.status)}};
    if (result.status != Status::Unknown) {
        body["checks"] = result.checks;
        body["first_checked_at"] = result.first_checked_at;
        body["batch"] = result.batch;
    }
    return body;
}

// What a look-up that counts nothing tells a buyer, in the form of a check's answer.
registry::CheckResult uncounted_result(const std::optional<registry::Lookup>& found) {
    if (!found) return {};
    const Status status = found->state == registry::BatchState::Suspended ? Status::Suspended
                          : found->state == registry::BatchState::Recalled ? Status::Recalled
                                                                            : Status::Genuine;
    return {.status = status, .checks = found->checks,
            .first_checked_at = found->first_checked_at, .batch = found->batch};
}

// The code as a path segment: every byte outside the unreserved set is percent-encoded.
std::string path_segment(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 15];
        }
    }
    return out;
}

// A text from the request for the log or the register: valid UTF-8 without control
// characters, cut to `max` bytes on a character boundary.
std::string clean_text(std::string_view text, std::size_t max) {
    const bool utf8 = read_code(text).refusal != CodeRefusal::NotUtf8;
    std::string out;
    for (const char c : text.substr(0, max)) {
        const auto byte = static_cast<unsigned char>(c);
        out += byte < 0x20 || byte == 0x7F || (!utf8 && byte >= 0x80) ? '?' : c;
    }
    if (text.size() > max) {
        while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
        if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0) out.pop_back();
    }
    return out;
}

// Every X-Forwarded-For header, in order, as one list.
std::string forwarded_for(const HttpRequest& request) {
    std::string all;
    for (const auto& [name, value] : request.headers) {
        if (name != "x-forwarded-for") continue;
        if (!all.empty()) all += ',';
        all += value;
    }
    return all;
}

bool is_json_type(std::string content_type) {
    for (char& c : content_type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    constexpr std::string_view type = "application/json";
    if (!content_type.starts_with(type)) return false;
    return content_type.size() == type.size() || content_type[type.size()] == ';' ||
           content_type[type.size()] == ' ';
}

// The code in a page's path: "/c/CODE" or "/C/CODE"; none for any other path.
std::optional<std::string> code_in_path(const std::string& path) {
    if (path.size() < 3 || path[0] != '/' || (path[1] != 'c' && path[1] != 'C') || path[2] != '/') {
        return std::nullopt;
    }
    return path.substr(3);
}

// The route the access log shows: a path that may hold a code is never written out.
std::string_view route_name(const std::string& path) {
    if (code_in_path(path)) return "/c/…";
    for (const std::string_view known : {"/", "/check", "/api/v1/checks"}) {
        if (path == known) return known;
    }
    if (Console::owns(path)) return "/admin/…";
    return path.starts_with("/api/") ? "/api/…" : "/…";
}

std::string quoted_free(std::string text) {
    for (char& c : text) {
        if (c == '"' || c == '\\') c = '\'';
    }
    return text;
}

Routed now(HttpResponse response) {
    return Routed{.now = std::move(response), .later = {}, .busy = {}};
}

// A link may carry a sentence's full stop or a slash after the code: the code without them
// is tried after the code as it came.
void add_trimmed_readings(std::vector<std::string>& readings, std::string_view code,
                          const CodeReading& reading) {
    const std::size_t whole = code.size();
    while (!code.empty() && (code.back() == '/' || code.back() == '.')) code.remove_suffix(1);
    if (code.empty() || code.size() == whole) return;
    for (std::string& text : readings_of(code, reading)) readings.push_back(std::move(text));
}

}  // namespace

struct Service::Answer {
    enum class Kind { Refused, Invalid, Limited, Counted, Unavailable };
    Kind kind = Kind::Unavailable;
    CodeRefusal refusal = CodeRefusal::None;
    int retry_after = 0;
    int status = 503;  // when unavailable
    registry::CheckResult result;
    std::string code;
};

namespace {

HttpResponse respond(Service::Form form, const Service::Answer& answer) {
    using Kind = Service::Answer::Kind;
    const bool page = form == Service::Form::Page;
    switch (answer.kind) {
        case Kind::Refused:
            return page ? html_response(400, refused_page(answer.refusal))
                        : json_error(400, refusal_text(answer.refusal));
        case Kind::Invalid:
            return page ? html_response(200, invalid_page(answer.code))
                        : json_response(200, json{{"status", "invalid"}});
        case Kind::Limited:
            return with_retry_after(
                page ? html_response(429, limited_page(answer.retry_after))
                     : json_response(429, json{{"error", "too many checks"},
                                               {"retry_after", answer.retry_after}}),
                answer.retry_after);
        case Kind::Counted:
            return page ? html_response(200, result_page(answer.code, answer.result))
                        : json_response(200, result_json(answer.result));
        case Kind::Unavailable: break;
    }
    return with_retry_after(page ? html_response(answer.status, unavailable_page())
                                 : json_error(answer.status, "the register cannot answer now"),
                            retry_after_busy_seconds);
}

}  // namespace

Service::Service(ServeOptions options, CheckBackend backend, std::ostream& access_log)
    : options_(std::move(options)),
      backend_(std::move(backend)),
      access_log_(access_log),
      pool_(backend_.open, options_.connections),
      limiter_(options_.limits),
      console_(options_.console.enabled
                   ? std::make_unique<Console>(options_.console, pool_, options_.trusted_proxies,
                                               [this](const std::string& line) { log_access(line); })
                   : nullptr),
      server_(
          HttpLimits{
              .connections = {.per_address = options_.per_address_connections,
                              .unlimited = {options_.trusted_proxies.begin(),
                                            options_.trusted_proxies.end()}},
              .workers = options_.connections == 0 ? 1 : options_.connections},
          HttpHandlers{
              .route = [this](const HttpRequest& request) { return route(request); },
              .refuse = [this](const HttpRequest& request,
                               int status) { return refuse(request, status); },
              .log = [this](const HttpRequest& request, const HttpResponse& response,
                            double ms) { log_request(request, response, ms); }}),
      keeper_(backend_.open, options_.keep_checks_days,
              [this](const std::string& line) { log_access(line); }) {}

Service::~Service() = default;

const std::string& Service::registered_reading(registry::Register& reg,
                                               const std::vector<std::string>& readings) const {
    // The code as typed wins; another reading only where the typed text is not registered.
    if (readings.size() > 1) {
        for (const std::string& text : readings) {
            if (reg.look_up(backend_.hash(reg, text))) return text;
        }
    }
    return readings.front();
}

std::string Service::client_of(const HttpRequest& request) const {
    return client_address(request.peer, forwarded_for(request), options_.trusted_proxies);
}

Routed Service::route(const HttpRequest& request) {
    const std::string& path = request.path;
    const bool get = request.method == "GET";
    if (path == "/") return now(get || request.method == "HEAD" ? html_response(200, form_page())
                                                               : not_allowed(false, "GET"));
    if (console_ && Console::owns(path)) return console_->route(request, client_of(request));
    if (path == "/api/v1/checks") {
        return request.method == "POST" ? route_api(request) : now(not_allowed(true, "POST"));
    }
    if (const auto code = code_in_path(path)) {
        // A look at the headers is no check.
        if (!get) return now(not_allowed(false, "GET"));
        return route_check(request, *code, Form::Page, counts_as_check(request));
    }
    if (path == "/check" && get) {
        // The form's target: the code moves into the path, the address a label's QR code holds.
        const CodeInput input = read_code(request.query_value("code"));
        if (input.refusal != CodeRefusal::None) return now(html_response(400, refused_page(input.refusal)));
        HttpResponse moved = html_response(303, "");
        moved.headers.emplace_back("Location", input.code.empty() ? "/" : "/c/" + path_segment(input.code));
        return now(std::move(moved));
    }
    return now(path.starts_with("/api/") ? json_error(404, "no such endpoint")
                                         : html_response(404, not_found_page()));
}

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

Routed Service::route_check(const HttpRequest& request, const std::string& raw_code, Form form,
                            bool counted) {
    Answer answer;
    CodeInput input = read_code(raw_code);
    if (input.refusal != CodeRefusal::None) {
        answer.kind = Answer::Kind::Refused;
        answer.refusal = input.refusal;
        return now(respond(form, answer));
    }
    answer.code = std::move(input.code);
    std::vector<std::string> readings = readings_of(answer.code, options_.reading);
    if (form == Form::Page) add_trimmed_readings(readings, answer.code, options_.reading);
    // A code that cannot be any issued code is told so without a look-up and without
    // counting as a guess.
    if (all_malformed(readings, options_.check_character, options_.reading.check_system)) {
        answer.kind = Answer::Kind::Invalid;
        return now(respond(form, answer));
    }
    const std::string client = client_of(request);
    const std::string key = rate_limit_key(client);
    const RateDecision decision = limiter_.take(key, RateLimiter::Clock::now());
    if (!decision.allowed) {
        answer.kind = Answer::Kind::Limited;
        answer.retry_after = decision.retry_after_seconds;
        return now(respond(form, answer));
    }
    // A check the register never answers takes nothing from the client's limit.
    const auto busy = [this, key, form] {
        limiter_.give_back(key);
        return respond(form, Answer{});
    };
    auto later = [this, readings = std::move(readings), client, key, form, counted,
                  user_agent = request.header("user-agent"), code = answer.code] {
        Answer done = check(readings, client, user_agent, counted);
        done.code = code;
        if (done.kind == Answer::Kind::Unavailable) limiter_.give_back(key);
        return respond(form, done);
    };
    return Routed{.now = std::nullopt, .later = std::move(later), .busy = busy};
}

Service::Answer Service::check(const std::vector<std::string>& readings,
                               const std::string& client, const std::string& user_agent,
                               bool counted) {
    Answer answer;
    try {
        auto reg = pool_.borrow();
        const std::string& issued = registered_reading(*reg, readings);
        const registry::CodeHash hash = backend_.hash(*reg, issued);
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
    } catch (const registry::RegisterError& error) {
        log_access(failure_log_line(error, platform::iso_local_time()));
        answer.kind = Answer::Kind::Unavailable;
        answer.status = failure_answer(error.kind()).status;
    }
    return answer;
}

HttpResponse Service::refuse(const HttpRequest& request, int status) const {
    if (request.path.starts_with("/api/")) {
        return json_error(status, status == 413   ? "the body is too large"
                                  : status == 500 ? "internal error"
                                                  : "the request cannot be read");
    }
    return html_response(status, refused_page(CodeRefusal::None));
}

void Service::log_request(const HttpRequest& request, const HttpResponse& response, double ms) {
    char took[32];
    std::snprintf(took, sizeof took, "%.1fms", ms);
    log_access(platform::iso_local_time() + " " + client_of(request) + " \"" +
               clean_text(request.method, 16) + " " + std::string(route_name(request.path)) +
               "\" " + std::to_string(response.status) + " " +
               std::to_string(response.body.size()) + " " + took + " \"" +
               quoted_free(clean_text(request.header("user-agent"), 200)) + "\"");
}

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
