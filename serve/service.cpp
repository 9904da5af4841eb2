// SPDX-License-Identifier: MIT
#include "serve/service.h"

#include <httplib.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>

#include "platform/process_identity.h"
#include "serve/client_address.h"
#include "serve/code_input.h"
#include "serve/pages.h"

namespace marvanel::serve {

namespace {

using json = nlohmann::json;
using Status = registry::CheckResult::Status;

constexpr std::size_t max_body_bytes = 8192;
constexpr std::size_t max_user_agent_bytes = 512;

// Pages and answers may hold a buyer's code: never cached, never sent on as a referrer,
// never framed, and no script, style or form target from anywhere else.
void set_common_headers(httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; "
                   "base-uri 'none'; frame-ancestors 'none'");
}

void send_html(httplib::Response& res, int status, const std::string& html) {
    res.status = status;
    set_common_headers(res);
    res.set_content(html, "text/html; charset=utf-8");
}

void send_json(httplib::Response& res, int status, const json& body) {
    res.status = status;
    set_common_headers(res);
    res.set_content(body.dump(), "application/json; charset=utf-8");
}

void send_error(httplib::Response& res, int status, std::string_view message) {
    send_json(res, status, json{{"error", message}});
}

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
std::string forwarded_for(const httplib::Request& req) {
    std::string all;
    const std::size_t count = req.get_header_value_count("X-Forwarded-For");
    for (std::size_t k = 0; k < count; ++k) {
        if (!all.empty()) all += ',';
        all += req.get_header_value("X-Forwarded-For", k);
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

// The path as the access log shows it: a code in it is never written out.
std::string logged_path(const std::string& path) {
    if (path.starts_with("/c/")) return "/c/*";
    return clean_text(path, 200);
}

std::string quoted_free(std::string text) {
    for (char& c : text) {
        if (c == '"' || c == '\\') c = '\'';
    }
    return text;
}

thread_local std::chrono::steady_clock::time_point request_started;

}  // namespace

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

struct Service::Answer {
    enum class Kind { Refused, Invalid, Limited, Counted, Unavailable };
    Kind kind = Kind::Unavailable;
    CodeRefusal refusal = CodeRefusal::None;
    int retry_after = 0;
    registry::CheckResult result;
    std::string code;
};

Service::Service(ServeOptions options, CheckBackend backend, std::ostream& access_log)
    : options_(std::move(options)),
      backend_(std::move(backend)),
      access_log_(access_log),
      pool_(backend_.open, options_.connections),
      limiter_(options_.limits),
      server_(std::make_unique<httplib::Server>()) {
    const int threads = options_.threads > 0 ? options_.threads : 16;
    server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    // SO_REUSEADDR only: a restart may bind at once, but a second service on a port in use
    // fails instead of sharing it (httplib's default adds SO_REUSEPORT).
    server_->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Headers and body go out in separate writes: without this, Nagle's algorithm holds the
    // body back for the client's delayed ACK, some 40 ms a request.
    server_->set_tcp_nodelay(true);
    server_->set_payload_max_length(max_body_bytes);
    server_->set_read_timeout(5, 0);
    server_->set_write_timeout(5, 0);
    server_->set_keep_alive_timeout(5);
    server_->set_keep_alive_max_count(10'000);
    route();
}

Service::~Service() = default;

Service::Answer Service::check(const std::string& raw_code, const std::string& client,
                               const std::string& user_agent) {
    Answer answer;
    CodeInput input = read_code(raw_code);
    if (input.refusal != CodeRefusal::None) {
        answer.kind = Answer::Kind::Refused;
        answer.refusal = input.refusal;
        return answer;
    }
    answer.code = std::move(input.code);
    // A code that cannot be any issued code is told so without a look-up and without
    // counting as a guess.
    const std::vector<std::string> readings = readings_of(answer.code, options_.reading);
    if (all_malformed(readings, options_.check_character, options_.reading.check_system)) {
        answer.kind = Answer::Kind::Invalid;
        return answer;
    }
    const RateDecision decision = limiter_.take(rate_limit_key(client), RateLimiter::Clock::now());
    if (!decision.allowed) {
        answer.kind = Answer::Kind::Limited;
        answer.retry_after = decision.retry_after_seconds;
        return answer;
    }
    const registry::CheckRequest request{
        .at = platform::iso_local_time(),
        .client_address = client,
        .user_agent = clean_text(user_agent, max_user_agent_bytes)};
    try {
        auto reg = pool_.borrow();
        const std::string& issued = registered_reading(*reg, readings);
        answer.result = reg->count_check(backend_.hash(*reg, issued), request);
        answer.kind = Answer::Kind::Counted;
    } catch (const registry::RegisterError& error) {
        log_access(platform::iso_local_time() + " register error: " +
                   error.what());
        answer.kind = Answer::Kind::Unavailable;
    }
    return answer;
}

void Service::route() {
    httplib::Server& s = *server_;
    const auto client_of = [this](const httplib::Request& req) {
        return client_address(req.remote_addr, forwarded_for(req), options_.trusted_proxies);
    };
    const auto not_allowed = [](const char* allow) {
        return [allow](const httplib::Request&, httplib::Response& res) {
            res.set_header("Allow", allow);
            send_error(res, 405, "method not allowed");
        };
    };

    s.Get("/", [](const httplib::Request&, httplib::Response& res) {
        send_html(res, 200, form_page());
    });

    // The form's target: the code moves into the path, the address a label's QR code holds.
    s.Get("/check", [](const httplib::Request& req, httplib::Response& res) {
        const CodeInput input = read_code(req.get_param_value("code"));
        if (input.refusal != CodeRefusal::None) {
            send_html(res, 400, refused_page(input.refusal));
            return;
        }
        res.status = 303;
        set_common_headers(res);
        res.set_header("Location", input.code.empty() ? "/" : "/c/" + path_segment(input.code));
    });

    s.Get(R"(/c/(.*))", [this, client_of](const httplib::Request& req, httplib::Response& res) {
        if (req.method == "HEAD") {  // a look at the headers is no check
            res.set_header("Allow", "GET");
            send_html(res, 405, not_found_page());
            return;
        }
        const Answer answer =
            check(req.matches[1].str(), client_of(req), req.get_header_value("User-Agent"));
        switch (answer.kind) {
            case Answer::Kind::Refused: send_html(res, 400, refused_page(answer.refusal)); break;
            case Answer::Kind::Invalid: send_html(res, 200, invalid_page(answer.code)); break;
            case Answer::Kind::Limited:
                res.set_header("Retry-After", std::to_string(answer.retry_after));
                send_html(res, 429, limited_page(answer.retry_after));
                break;
            case Answer::Kind::Counted:
                send_html(res, 200, result_page(answer.code, answer.result));
                break;
            case Answer::Kind::Unavailable: send_html(res, 503, unavailable_page()); break;
        }
    });

    s.Post("/api/v1/checks", [this, client_of](const httplib::Request& req, httplib::Response& res) {
        if (!is_json_type(req.get_header_value("Content-Type"))) {
            send_error(res, 415, "the body must be JSON (Content-Type: application/json)");
            return;
        }
        const json body = json::parse(req.body, nullptr, false);
        if (body.is_discarded() || !body.is_object()) {
            send_error(res, 400, "the body must be a JSON object");
            return;
        }
        const auto code = body.find("code");
        if (code == body.end() || !code->is_string()) {
            send_error(res, 400, "the body must hold \"code\" as a string");
            return;
        }
        const Answer answer =
            check(code->get<std::string>(), client_of(req), req.get_header_value("User-Agent"));
        switch (answer.kind) {
            case Answer::Kind::Refused: send_error(res, 400, refusal_text(answer.refusal)); break;
            case Answer::Kind::Invalid: send_json(res, 200, json{{"status", "invalid"}}); break;
            case Answer::Kind::Limited:
                res.set_header("Retry-After", std::to_string(answer.retry_after));
                send_json(res, 429, json{{"error", "too many checks"},
                                         {"retry_after", answer.retry_after}});
                break;
            case Answer::Kind::Counted: send_json(res, 200, result_json(answer.result)); break;
            case Answer::Kind::Unavailable: send_error(res, 503, "the register cannot answer now"); break;
        }
    });
    s.Get("/api/v1/checks", not_allowed("POST"));
    s.Put("/api/v1/checks", not_allowed("POST"));
    s.Patch("/api/v1/checks", not_allowed("POST"));
    s.Delete("/api/v1/checks", not_allowed("POST"));
    s.Options("/api/v1/checks", not_allowed("POST"));
    s.Post(R"(/c/(.*))", not_allowed("GET"));
    s.Post("/", not_allowed("GET"));

    // Errors httplib answers itself (unknown path, body too large, bad request) get a body
    // in the form of the path they were for.
    s.set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request& req, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        const int status = res.status;
        if (req.path.starts_with("/api/")) {
            send_error(res, status, status == 404 ? "no such endpoint"
                                    : status == 413 ? "the body is too large"
                                                    : "the request cannot be read");
        } else {
            send_html(res, status,
                      status == 404 ? not_found_page() : refused_page(CodeRefusal::None));
        }
        return httplib::Server::HandlerResponse::Handled;
    }));
    s.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        send_error(res, 500, "internal error");
    });
    s.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        request_started = std::chrono::steady_clock::now();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    s.set_logger([this, client_of](const httplib::Request& req, const httplib::Response& res) {
        const auto took = std::chrono::duration<double, std::milli>(
            std::chrono::steady_clock::now() - request_started);
        char ms[32];
        std::snprintf(ms, sizeof ms, "%.1fms", took.count());
        log_access(platform::iso_local_time() + " " + client_of(req) +
                   " \"" + clean_text(req.method, 16) + " " + logged_path(req.path) + "\" " +
                   std::to_string(res.status) + " " + std::to_string(res.body.size()) + " " + ms +
                   " \"" + quoted_free(clean_text(req.get_header_value("User-Agent"), 200)) + "\"");
    });
}

void Service::log_access(const std::string& line) {
    std::lock_guard lock(log_mutex_);
    access_log_ << line << '\n' << std::flush;
}

int Service::bind(std::string& error) {
    errno = 0;
    int port = options_.port;
    if (port == 0) {
        port = server_->bind_to_any_port(options_.host);
        if (port > 0) return port;
    } else if (server_->bind_to_port(options_.host, port)) {
        return port;
    }
    error = "cannot listen on " + options_.host + ":" + std::to_string(options_.port) +
            (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string());
    return -1;
}

bool Service::run() {
    return server_->listen_after_bind();
}

void Service::stop() {
    server_->stop();
}

}  // namespace marvanel::serve
