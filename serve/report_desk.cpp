// SPDX-License-Identifier: MIT
#include "serve/report_desk.h"

#include <sodium.h>

#include <array>
#include <chrono>
#include <nlohmann/json.hpp>

#include "platform/process_identity.h"
#include "platform/secure_bytes.h"
#include "serve/client_address.h"
#include "serve/code_input.h"
#include "serve/form_fields.h"
#include "serve/register_failure.h"
#include "serve/report_pages.h"
#include "serve/responses.h"

namespace marvanel::serve {

namespace {

using json = nlohmann::json;
using SystemClock = std::chrono::system_clock;

constexpr std::string_view form_path = "/report";
constexpr std::string_view api_path = "/api/v1/reports";
constexpr std::string_view cookie_name = "report_form";
constexpr std::size_t cookie_bytes = 32;
// 32 bytes are 256 bits, and 256 / 6 rounds up to 43 base64 characters when no padding is added.
constexpr std::size_t cookie_chars = 43;  // URL-safe base64 of 32 bytes, unpadded
// The Retry-After sent with every 503 or 500 from storing, whatever the failure kind.
constexpr int retry_after_busy_seconds = 5;

// An answer given at once, with no work left for the register's threads.
Routed now(HttpResponse response) {
    return Routed{.now = std::move(response), .later = {}, .busy = {}};
}

// The form's own cookie, which its token is bound to: the one the browser holds when it is
// one of ours in form, else a new one to set.
struct FormCookie {
    std::string value;
    bool fresh = false;
};

// Only a value of exactly 43 URL-safe base64 characters counts as one of ours; any other value
// gets a new cookie.
bool is_cookie_text(std::string_view value) {
    if (value.size() != cookie_chars) return false;
    for (const char c : value) {
        // The cast to unsigned char keeps isalnum defined for bytes above 0x7F.
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '-' && c != '_') return false;
    }
    return true;
}

FormCookie form_cookie(const HttpRequest& request) {
    std::string held = cookie_value(request, cookie_name);
    if (is_cookie_text(held)) return {std::move(held), false};
    std::array<unsigned char, cookie_bytes> bytes{};
    platform::fill_secure_bytes(bytes);
    // The libsodium macro sizes the buffer for the 43 characters plus a terminating NUL, which the
    // string constructor on the return line relies on.
    char text[sodium_base64_ENCODED_LEN(cookie_bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(text, sizeof text, bytes.data(), bytes.size(),
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    return {text, true};
}

HttpResponse with_cookie(HttpResponse response, const FormCookie& cookie) {
    // A cookie the browser already holds is not set again.
    if (cookie.fresh) {
        // Path=/report limits the cookie to the form's path, HttpOnly hides it from scripts, and
        // SameSite=Strict keeps cross-site posts from carrying it.
        response.headers.emplace_back("Set-Cookie", std::string(cookie_name) + "=" + cookie.value +
                                                        "; Path=/report; HttpOnly; SameSite=Strict");
    }
    return response;
}

// Example: {TooLong, Note} gives "note is too long (at most 500 characters)" with field "note";
// the code's limit is stated in bytes.
HttpResponse json_fault(const ReportProblem& problem) {
    std::string error = std::string(field_key(problem.field)) + " " +
                        std::string(fault_text(problem.fault));
    if (problem.fault == ReportFault::TooLong) {
        error += " (at most " + std::to_string(max_length(problem.field)) +
                 (problem.field == ReportField::Code ? " bytes)" : " characters)");
    }
    return json_response(400, json{{"error", error}, {"field", field_key(problem.field)}});
}

}  // namespace

ReportDesk::ReportDesk(RateLimits limits, ReportBackend backend)
    : key_(CsrfKey::random()), limiter_(limits), backend_(std::move(backend)) {}

bool ReportDesk::handles(const std::string& path) {
    // Exact string matches only, so "/report/" is not the desk's.
    return path == form_path || path == api_path;
}

Routed ReportDesk::route(const HttpRequest& request) {
    if (request.path == api_path) {
        // The API path answers only POST; the form path answers GET, HEAD and POST, and any other
        // method gets 405 with its allowed list.
        return request.method == "POST" ? post_json(request) : now(not_allowed(true, "POST"));
    }
    if (request.method == "GET" || request.method == "HEAD") return form_page(request);
    if (request.method == "POST") return post_form(request);
    return now(not_allowed(false, "GET, POST"));
}

HttpResponse ReportDesk::refused(int status) {
    // 413 gets the too-long message; any other status gets the could-not-read message.
    return html_response(status, report_message_page(
                                     "未能提交", status == 413
                                                     ? "提交的内容过长，请删减说明后重新提交。"
                                                     : "无法读取所提交的内容，请重新提交。"));
}

Routed ReportDesk::form_page(const HttpRequest& request) {
    const FormCookie cookie = form_cookie(request);
    ReportInput values;
    // Only the code is prefilled, from the query, in the form read_code gives it; its refusal is
    // not looked at here.
    values.code = read_code(request.query_value("code")).code;
    // The token is bound to the cookie's value and the current time, so it holds only with the
    // cookie sent alongside it.
    const std::string token = csrf_token(key_, cookie.value, SystemClock::now());
    return now(with_cookie(html_response(200, report_form_page(values, token, "")), cookie));
}

Routed ReportDesk::post_form(const HttpRequest& request) {
    // A wrong media type gets a message page with no form, since no fields can be read from the
    // body.
    if (!is_media_type(request.header("content-type"), "application/x-www-form-urlencoded")) {
        return now(html_response(415, report_message_page("未能提交", "请通过举报页面的表单提交。")));
    }
    const Fields fields = form_fields(request.body);
    const ReportInput input{.code = field_value(fields, "code"),
                            .place = field_value(fields, "place"),
                            .city = field_value(fields, "city"),
                            .contact = field_value(fields, "contact"),
                            .note = field_value(fields, "note")};
    const FormCookie cookie = form_cookie(request);
    // One instant is used both to check the posted token and to make the new one shown with any
    // answer.
    const auto at = SystemClock::now();
    // Every answer but the thanks gives the form back as it was filled, with a token that
    // holds, so nothing the buyer wrote is lost.
    auto again = [input, cookie, token = csrf_token(key_, cookie.value, at)](
                     int status, const std::string& message, std::optional<ReportField> field) {
        return with_cookie(html_response(status, report_form_page(input, token, message, field)),
                           cookie);
    };
    // A fresh cookie means the browser sent none of ours, so no posted token can be bound to it;
    // the 403 form sets the cookie so that a second submit can pass.
    if (cookie.fresh || !csrf_token_valid(key_, cookie.value, field_value(fields, "csrf"), at)) {
        return now(again(403, "此页面已过期，请核对后重新提交。", std::nullopt));
    }
    // A copy is tidied so that a refused form shows what was typed, not the partly tidied fields
    // tidy_report leaves behind.
    ReportInput tidy = input;
    const ReportProblem problem = tidy_report(tidy);
    if (problem.fault != ReportFault::None) {
        // The field at fault gets the message under its label and the focus.
        return now(again(400, report_fault_message(problem), problem.field));
    }
    return store(
        request, std::move(tidy),
        [](std::int64_t number) { return html_response(200, report_thanks_page(number)); },
        [again](int status, int retry_after) {
            // 429 says how many seconds to wait; 503 and 500 get the same try-later words.
            return again(status,
                         status == 429 ? "提交过于频繁，请 " + std::to_string(retry_after) +
                                             " 秒后再试。"
                                       : std::string("暂时无法提交，请稍后再试。"),
                         std::nullopt);
        });
}

Routed ReportDesk::post_json(const HttpRequest& request) {
    if (!is_media_type(request.header("content-type"), "application/json")) {
        return now(json_error(415, "the body must be JSON (Content-Type: application/json)"));
    }
    // With exceptions off, malformed JSON gives a discarded value instead of throwing.
    const json body = json::parse(request.body, nullptr, false);
    // Valid JSON that is not an object, such as an array or a bare string, is refused as well.
    if (body.is_discarded() || !body.is_object()) {
        return now(json_error(400, "the body must be a JSON object"));
    }
    ReportInput input;
    const std::pair<ReportField, std::string*> fields[] = {
        {ReportField::Code, &input.code},     {ReportField::Place, &input.place},
        {ReportField::City, &input.city},     {ReportField::Contact, &input.contact},
        {ReportField::Note, &input.note}};
    for (const auto& [field, text] : fields) {
        const auto found = body.find(field_key(field));
        // A missing or null field stays empty, so tidy_report reports Missing for it unless it is
        // the contact.
        if (found == body.end() || found->is_null()) continue;  // tidy_report says if it is needed
        // The first non-string field in code, place, city, contact, note order is reported, before
        // any text is tidied.
        if (!found->is_string()) return now(json_fault({ReportFault::NotText, field}));
        *text = found->get<std::string>();
    }
    const ReportProblem problem = tidy_report(input);
    // Unlike the form, the input is tidied in place, since nothing is echoed back.
    if (problem.fault != ReportFault::None) return now(json_fault(problem));
    return store(
        request, std::move(input),
        [](std::int64_t number) { return json_response(201, json{{"report", number}}); },
        [](int status, int retry_after) {
            // 429 gives retry_after in the body as well as in the Retry-After header that store
            // adds.
            return status == 429 ? json_response(429, json{{"error", "too many reports"},
                                                           {"retry_after", retry_after}})
                                 : json_error(status, "the register cannot answer now");
        });
}

Routed ReportDesk::store(const HttpRequest& request, ReportInput input, Stored stored,
                         Failed failed) {
    const std::string client = backend_.client(request);
    const std::string key = rate_limit_key(client);
    // The limit is taken before any register work, so a client over its limit never reaches the
    // register.
    const RateDecision decision = limiter_.take(key, RateLimiter::Clock::now());
    if (!decision.allowed) {
        // A refused take removed no token, so nothing is given back here.
        return now(with_retry_after(failed(429, decision.retry_after_seconds),
                                    decision.retry_after_seconds));
    }
    // A report the register never takes takes nothing from the client's limit.
    auto busy = [this, key, failed] {
        // The token taken above is returned when this answer is used instead of storing.
        limiter_.give_back(key);
        return with_retry_after(failed(503, retry_after_busy_seconds), retry_after_busy_seconds);
    };
    // The input is moved into the closure so that it outlives the request; the key and client are
    // copied for the same reason.
    auto later = [this, key, client, input = std::move(input), stored, failed] {
        // 503 is kept only if add fails without setting it; add sets 503 or 500 from the failure
        // kind.
        int status = 503;
        if (const auto number = add(input, client, status)) return stored(*number);
        // A failed store also returns its token, and even a 500 carries the same 5-second
        // Retry-After.
        limiter_.give_back(key);
        return with_retry_after(failed(status, retry_after_busy_seconds), retry_after_busy_seconds);
    };
    // No answer is given now: the caller either runs later or, in its place, busy.
    return Routed{.now = std::nullopt, .later = std::move(later), .busy = std::move(busy)};
}

std::optional<std::int64_t> ReportDesk::add(const ReportInput& input, const std::string& client,
                                            int& status) {
    try {
        // The lease returns the register to the pool when it leaves scope, also when add_report
        // throws; a borrow that cannot open a register throws RegisterError, which is caught
        // below.
        auto reg = backend_.pool->borrow();
        const auto [hash, found] = backend_.find(*reg, input.code);
        // The number passed in is 0; the value add_report returns is the number the answer shows.
        return reg->add_report({.number = 0,
                                .at = platform::iso_local_time(),
                                .code_hash = hash,
                                .batch = found ? found->batch : 0,
                                .line = found ? found->line : 0,
                                .network = client_network(client),
                                .place = input.place,
                                .city = input.city,
                                .contact = input.contact,
                                .note = input.note});
    } catch (const registry::RegisterError& error) {
        // Only RegisterError is caught; the log line carries ALARM for kinds answered 500.
        backend_.log(failure_log_line(error, platform::iso_local_time()));
        status = failure_answer(error.kind()).status;
        return std::nullopt;
    }
}

}  // namespace marvanel::serve
