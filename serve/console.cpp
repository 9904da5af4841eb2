// SPDX-License-Identifier: MIT
#include "serve/console.h"

#include <sodium.h>

#include <algorithm>
#include <map>

#include "platform/process_identity.h"
#include "serve/client_address.h"
#include "serve/console_chart.h"
#include "serve/console_http.h"
#include "serve/console_lists.h"
#include "serve/console_pages.h"
#include "serve/register_failure.h"
#include "serve/responses.h"

namespace marvanel::serve {

namespace {

constexpr std::string_view session_cookie = "mv_session";
constexpr std::string_view form_cookie_name = "mv_login";
constexpr std::size_t max_name_bytes = 64;
constexpr std::size_t max_password_bytes = 1024;
constexpr int chart_days = 90;

// The response is ready immediately; nothing is left to run later or on a busy register.
Routed now(HttpResponse response) {
    return Routed{.now = std::move(response), .later = {}, .busy = {}};
}

// This is a 303 with an empty body, so the browser follows Location with a GET.
HttpResponse see_other(const std::string& where) {
    HttpResponse moved = html_response(303, "");
    moved.headers.emplace_back("Location", where);
    return moved;
}

// This rewrites every Content-Type header already present. It adds none if there is none.
HttpResponse with_type(HttpResponse response, std::string_view type) {
    for (auto& [name, value] : response.headers) {
        if (name == "Content-Type") value = type;
    }
    return response;
}

HttpResponse csv_response(const Table& table, std::string_view name) {
    // The CSV is sent as a download. `name` comes only from list_pages or "batches", so it is
    // placed in the quoted filename as it is.
    HttpResponse response = with_type(html_response(200, table_csv(table)), "text/csv; charset=utf-8");
    response.headers.emplace_back("Content-Disposition",
                                  "attachment; filename=\"" + std::string(name) + ".csv\"");
    return response;
}

HttpResponse json_text_response(std::string body) {
    return with_type(html_response(200, body), "application/json; charset=utf-8");
}

HttpResponse forbidden() {
    // Every POST whose CSRF token is missing or fails validation gets this 403 page.
    return html_response(403, console_message_page("无法提交", "表单已失效或缺少校验码，请返回后重新操作。",
                                                   "/admin/"));
}

bool is_form(const HttpRequest& request) {
    // The type is lowercased and matched by prefix, so a "; charset=…" parameter still counts as a
    // form.
    std::string type = request.header("content-type");
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return type.starts_with("application/x-www-form-urlencoded");
}

// A name as typed: no control characters, bounded.
bool plain_name(const std::string& name) {
    if (name.empty() || name.size() > max_name_bytes) return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        // C0 controls and DEL are refused. Bytes from 0x80 up pass, so UTF-8 names are accepted.
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
}

std::string today() {
    // This keeps the first ten characters of the ISO local time, its date part.
    return platform::iso_local_time().substr(0, 10);
}

// The lists other than the batches and the checks: one row each.
struct ListPage {
    std::string_view name;   // the path under /admin/ and /admin/api/, the CSV's name
    std::string_view title;
};

// The empty name is the batches list served at /admin/ itself. The other names are served at
// /admin/<name> and /admin/api/<name>.
constexpr ListPage list_pages[] = {
    {"", "批次"},
    {"checks", "查询统计"},
    {"copies", "疑似复制"},
    {"guessing", "疑似猜码"},
    {"reports", "举报"},
};

const ListPage* list_page(std::string_view name) {
    for (const ListPage& page : list_pages) {
        if (page.name == name) return &page;
    }
    return nullptr;
}

// The caller must pass a non-empty `days`, because front() and back() are read below.
std::string checks_body(const std::vector<registry::DayChecks>& rows,
                        const std::vector<std::string>& days) {
    std::map<std::string, std::size_t> at;
    // Each day maps to its bar index, so rows can be summed by day.
    for (std::size_t k = 0; k < days.size(); ++k) at[days[k]] = k;
    std::vector<std::int64_t> all(days.size(), 0);
    std::map<std::int64_t, std::vector<std::int64_t>> per_batch;
    std::int64_t total = 0;
    for (const auto& row : rows) {
        const auto found = at.find(row.day);
        // Rows for days outside the charted range are skipped. They add neither to the bars nor to
        // the total.
        if (found == at.end()) continue;
        all[found->second] += row.checks;
        auto& series = per_batch[row.batch];
        // A batch's series is created on its first row and sized to every day. Example: with days
        // d1, d2, d3 and a row (d2, batch 4, 7 checks), all[1] and per_batch[4][1] each gain 7.
        series.resize(days.size(), 0);
        series[found->second] += row.checks;
        total += row.checks;
    }
    std::string html = "<p class=\"note\">最近 " + std::to_string(days.size()) + " 天（" +
                       days.front() + " 至 " + days.back() + "）共查询 " + std::to_string(total) +
                       " 次。每根柱为一天。</p>\n";
    html += "<h2>全部批次</h2>\n" + checks_chart_svg("全部批次每日查询次数", days, all);
    // Batches are charted from the highest number down. Rows with a batch of 0 or below are titled
    // as unregistered codes and come last.
    for (auto it = per_batch.rbegin(); it != per_batch.rend(); ++it) {
        const std::string name = it->first > 0 ? "批次 " + std::to_string(it->first) : "未登记的防伪码";
        html += "<h2>" + name + "</h2>\n" + checks_chart_svg(name + "每日查询次数", days, it->second);
    }
    html += "<p><a href=\"/admin/checks?format=csv\">下载 CSV</a></p>\n";
    return html;
}

}  // namespace

// This holds what one signed-in request carries into the later handlers: the account, session id,
// CSRF token and the flags for HTTPS and API.
struct Console::Visit {
    std::string account;
    std::string session;
    std::string csrf;
    bool secure = false;
    bool api = false;
};

// Each Console starts with a fresh random CSRF key, so only tokens made by this instance validate.
Console::Console(ConsoleOptions options, RegisterPool& pool,
                 std::vector<std::string> trusted_proxies, Log log)
    : options_(options),
      pool_(pool),
      trusted_proxies_(std::move(trusted_proxies)),
      log_(std::move(log)),
      csrf_key_(CsrfKey::random()),
      sessions_(options.idle_limit),
      guard_(options.login) {}

bool Console::owns(const std::string& path) {
    return path == "/admin" || path.starts_with("/admin/");
}

// X-Forwarded-Proto is believed only when the normalised peer is in trusted_proxies. A direct
// connection therefore never counts as HTTPS, and its cookies are made without the secure flag.
bool Console::is_https(const HttpRequest& request) const {
    const std::string peer = normal_address(request.peer);
    const bool trusted =
        std::find(trusted_proxies_.begin(), trusted_proxies_.end(), peer) != trusted_proxies_.end();
    return trusted && request.header("x-forwarded-proto") == "https";
}

Routed Console::route(const HttpRequest& request, const std::string& client) {
    const bool secure = is_https(request);
    if (request.path == "/admin") return now(see_other("/admin/"));
    if (request.path == "/admin/login") return route_login(request, client, secure);

    Visit visit;
    visit.secure = secure;
    visit.api = request.path.starts_with("/admin/api/");
    visit.session = cookie_value(request, session_cookie);
    const auto clock = SessionTable::Clock::now();
    // An unknown or expired session sends API calls a 401 JSON answer and sends pages to the
    // sign-in form.
    const auto account = sessions_.use(visit.session, clock);
    if (!account) {
        if (visit.api) return now(json_error(401, "sign in at /admin/login"));
        return now(see_other("/admin/login"));
    }
    visit.account = *account;
    // The token is bound to the session id and the current wall time. It is checked on every
    // signed-in POST.
    visit.csrf = csrf_token(csrf_key_, visit.session, std::chrono::system_clock::now());
    return route_signed_in(request, visit);
}

Routed Console::route_login(const HttpRequest& request, const std::string& client, bool secure) {
    const auto wall = std::chrono::system_clock::now();
    if (request.method == "GET" || request.method == "HEAD") {
        // A visitor who is already signed in is sent straight to the console.
        if (sessions_.use(cookie_value(request, session_cookie), SessionTable::Clock::now())) {
            return now(see_other("/admin/"));
        }
        // The sign-in form's token is bound to a cookie of its own, made before any session.
        std::string form_cookie = cookie_value(request, form_cookie_name);
        HttpResponse page = html_response(200, "");
        // A form cookie of any length other than 43 is replaced by a fresh random_token and set on
        // the response. A cookie of that length is reused.
        if (form_cookie.size() != 43) {
            form_cookie = random_token();
            page.headers.emplace_back("Set-Cookie", console_cookie(form_cookie_name, form_cookie, secure));
        }
        page.body = login_page(csrf_token(csrf_key_, form_cookie, wall), {}, {});
        return now(std::move(page));
    }
    if (request.method != "POST") return now(not_allowed(false, "GET, POST"));

    // Sign-in needs the form cookie and a token made from it. A body that is not a form gives no
    // fields, so it is refused with forbidden().
    const std::string form_cookie = cookie_value(request, form_cookie_name);
    const Fields fields = is_form(request) ? form_fields(request.body) : Fields{};
    if (form_cookie.empty() || !csrf_token_valid(csrf_key_, form_cookie, field_value(fields, "csrf"), wall)) {
        return now(forbidden());
    }
    // A new token is made for any form shown again below.
    const std::string token = csrf_token(csrf_key_, form_cookie, wall);
    const std::string name = field_value(fields, "name");
    std::string password = field_value(fields, "password");
    if (!plain_name(name) || password.empty() || password.size() > max_password_bytes) {
        // The name is echoed back into the form only when plain_name accepts it.
        return now(html_response(200, login_page(token, "请输入用户名和密码。", plain_name(name) ? name : "")));
    }
    // Attempts are limited by the client's rate_limit_key together with the name. A positive wait
    // answers 429 with Retry-After, and no password is checked.
    const int wait = guard_.admit(rate_limit_key(client), name, LoginGuard::Clock::now());
    if (wait > 0) {
        return now(with_retry_after(
            html_response(429, login_page(token, "登录尝试过多，请 " + std::to_string(wait) + " 秒后再试。", name)),
            wait));
    }
    // If the register is too busy to run `later`, the attempt is reported to guard_ as Unchecked,
    // just as sign_in reports every attempt it handles.
    auto busy = [this, name, token] {
        guard_.finished(name, LoginGuard::Result::Unchecked, LoginGuard::Clock::now());
        return html_response(503, login_page(token, "服务繁忙，请稍后再试。", name));
    };
    // The password is moved into the closure. `mutable` lets sodium_memzero overwrite the
    // closure's copy once sign_in returns.
    auto later = [this, name, password = std::move(password), form_cookie, secure]() mutable {
        HttpResponse response = sign_in(name, password, form_cookie, secure);
        sodium_memzero(password.data(), password.size());
        return response;
    };
    // Neither response is ready now. The password check runs later through `later`, or `busy`
    // answers instead.
    return Routed{.now = std::nullopt, .later = std::move(later), .busy = std::move(busy)};
}

bool Console::password_matches(registry::Register& reg, const std::string& name,
                               const std::string& password) {
    const auto stored = reg.account_password_hash(name);
    if (stored) {
        return crypto_pwhash_str_verify(stored->c_str(), password.data(), password.size()) == 0;
    }
    // A name with no account still costs one password-hash verification against a dummy hash, made
    // at most once. If making it fails, call_once counts as done, and later unknown names skip the
    // verification.
    std::call_once(dummy_once_, [this] {
        char hash[crypto_pwhash_STRBYTES];
        const char dummy[] = "no such account";
        if (crypto_pwhash_str(hash, dummy, sizeof dummy - 1, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE) == 0) {
            dummy_hash_ = hash;
        }
    });
    if (!dummy_hash_.empty()) {
        const int same = crypto_pwhash_str_verify(dummy_hash_.c_str(), password.data(), password.size());
        // The result is discarded: an unknown name always returns false.
        static_cast<void>(same);
    }
    return false;
}

HttpResponse Console::sign_in(const std::string& name, const std::string& password,
                              const std::string& form_cookie, bool secure) {
    const auto wall = std::chrono::system_clock::now();
    bool matches = false;
    try {
        auto reg = pool_.borrow();
        matches = password_matches(*reg, name, password);
    } catch (const registry::RegisterError& error) {
        // A register failure is reported as Unchecked, so it does not count as a wrong password.
        guard_.finished(name, LoginGuard::Result::Unchecked, LoginGuard::Clock::now());
        return unavailable(error, false);
    }
    guard_.finished(name, matches ? LoginGuard::Result::Succeeded : LoginGuard::Result::Failed,
                    LoginGuard::Clock::now());
    if (!matches) {
        std::string shown = name;
        // Quotes and backslashes become apostrophes, so the name cannot break out of its quoted
        // field in the log line.
        std::replace_if(shown.begin(), shown.end(), [](char c) { return c == '"' || c == '\\'; }, '\'');
        log_(platform::iso_local_time() + " console sign-in refused for \"" + shown + "\"");
        return html_response(200, login_page(csrf_token(csrf_key_, form_cookie, wall),
                                             "用户名或密码错误。", name));
    }
    HttpResponse moved = see_other("/admin/");
    // Success opens a session, sets its cookie, and clears the form cookie by setting it to an
    // empty value.
    moved.headers.emplace_back("Set-Cookie", console_cookie(session_cookie,
                                                            sessions_.open(name, SessionTable::Clock::now()),
                                                            secure));
    moved.headers.emplace_back("Set-Cookie", console_cookie(form_cookie_name, "", secure));
    return moved;
}

HttpResponse Console::unavailable(const registry::RegisterError& error, bool api) {
    log_(failure_log_line(error, platform::iso_local_time()));
    // The status comes from failure_answer for the error's kind. Pages add Retry-After: 5, and API
    // calls get JSON only.
    const int status = failure_answer(error.kind()).status;
    if (api) return json_error(status, "the register cannot answer now");
    return with_retry_after(
        html_response(status, console_message_page("暂时无法读取", "登记库暂时无法读取，请稍后再试。", "/admin/")),
        5);
}

Routed Console::route_signed_in(const HttpRequest& request, const Visit& visit) {
    if (request.method == "POST") {
        const Fields fields = is_form(request) ? form_fields(request.body) : Fields{};
        // The token is checked before the path is looked at, so logout and unknown POST paths need
        // it too.
        if (!csrf_token_valid(csrf_key_, visit.session, field_value(fields, "csrf"),
                              std::chrono::system_clock::now())) {
            return now(forbidden());
        }
        if (request.path == "/admin/logout") {
            sessions_.close(visit.session);
            HttpResponse moved = see_other("/admin/login");
            moved.headers.emplace_back("Set-Cookie", console_cookie(session_cookie, "", visit.secure));
            return now(std::move(moved));
        }
        if (request.path == "/admin/state") return route_state(request, visit);
        return now(html_response(404, console_message_page("页面不存在", "此页面不存在。", "/admin/")));
    }
    if (request.method != "GET" && request.method != "HEAD") {
        return now(not_allowed(visit.api, "GET"));
    }
    return route_list(request, visit);
}

Routed Console::route_state(const HttpRequest& request, const Visit& visit) {
    const Fields fields = form_fields(request.body);
    const std::string batch_text = field_value(fields, "batch");
    const auto state = registry::state_from_name(field_value(fields, "state"));
    std::int64_t batch = 0;
    // At most 18 digits always fit in std::int64_t, so stoll cannot throw here. "0" parses to 0
    // and is refused below.
    const bool number = !batch_text.empty() && batch_text.size() < 19 &&
                        std::all_of(batch_text.begin(), batch_text.end(),
                                    [](char c) { return c >= '0' && c <= '9'; });
    if (number) batch = std::stoll(batch_text);
    if (!state || batch <= 0) {
        return now(html_response(400, console_message_page("无法操作", "请求中的批次或状态无效。", "/admin/")));
    }
    // A recall takes a second, deliberate step.
    if (*state == registry::BatchState::Recalled && field_value(fields, "confirm") != "yes") {
        const ConsoleFrame frame{.path = "/admin/", .account = visit.account, .csrf = visit.csrf};
        return now(html_response(200, console_page(frame, "确认召回", recall_confirm_body(batch, visit.csrf))));
    }
    auto later = [this, batch, state = *state, account = visit.account] {
        try {
            auto reg = pool_.borrow();
            // set_state returning false means no such batch, which answers 404.
            if (!reg->set_state(batch, state)) {
                return html_response(404, console_message_page("无法操作", "没有批次 " + std::to_string(batch) + "。", "/admin/"));
            }
        } catch (const registry::RegisterError& error) {
            return unavailable(error, false);
        }
        log_(platform::iso_local_time() + " console \"" + account + "\" set batch " +
             std::to_string(batch) + " " + std::string(registry::state_name(state)));
        // After a change the browser is sent back to the batches list.
        return see_other("/admin/");
    };
    auto busy = [this] {
        return html_response(503, console_message_page("暂时无法操作", "服务繁忙，请稍后再试。", "/admin/"));
    };
    return Routed{.now = std::nullopt, .later = std::move(later), .busy = std::move(busy)};
}

Routed Console::route_list(const HttpRequest& request, const Visit& visit) {
    std::string_view name = request.path;
    // The page or API prefix is stripped. "batches" under the API names the empty-named batches
    // list. Under /admin/, "batches" matches no page and gets 404.
    name.remove_prefix(visit.api ? std::string_view("/admin/api/").size() : std::string_view("/admin/").size());
    if (visit.api && name == "batches") name = "";
    const ListPage* page = list_page(name);
    // The bare /admin/api/ path also yields the empty name, but only /admin/api/batches may serve
    // the batches list.
    if (page == nullptr || (visit.api && name.empty() && request.path != "/admin/api/batches")) {
        return now(visit.api ? json_error(404, "no such list")
                             : html_response(404, console_message_page("页面不存在", "此页面不存在。", "/admin/")));
    }
    enum class Form { Page, Csv, Json };
    // API calls always get JSON. Pages give CSV only for ?format=csv, and HTML for any other
    // value.
    const Form form = visit.api ? Form::Json : request.query_value("format") == "csv" ? Form::Csv : Form::Page;
    const std::string file = page->name.empty() ? "batches" : std::string(page->name);
    const std::string path = "/admin/" + std::string(page->name);
    // Everything is captured by value, because the closure runs after route_list has returned.
    auto later = [this, page, form, file, path, visit] {
        const registry::SuspicionLimits& limits = options_.suspicion;
        Table table;
        std::string body;
        try {
            auto reg = pool_.borrow();
            if (page->name.empty()) {
                const auto batches = reg->batches();
                table = batches_table(batches, reg->batch_checks());
                std::vector<registry::BatchState> states;
                // States are passed in the reverse of the order reg->batches() returns.
                for (auto it = batches.rbegin(); it != batches.rend(); ++it) states.push_back(it->state);
                body = batches_body(table, states, visit.csrf, options_.zone);
            } else if (page->name == "checks") {
                const auto days = days_up_to(today(), chart_days);
                // The query starts from the earliest charted day. When days_up_to yields none, it
                // starts from today and the page body stays empty.
                const auto rows = reg->checks_per_day(days.empty() ? today() : days.front());
                table = day_checks_table(rows);
                if (!days.empty()) body = checks_body(rows, days);
            } else if (page->name == "copies") {
                table = copies_table(reg->copied_codes(limits));
                body = list_body("查询来自至少 " + std::to_string(limits.min_networks) +
                                     " 个不同客户网络，或被查询超过 " +
                                     std::to_string(limits.max_checks) +
                                     " 次的防伪码。按“批次 N 第 M 行”在该批次的码文件中找到这个标签。",
                                 table, path, options_.zone);
            } else if (page->name == "guessing") {
                table = guessing_table(reg->guessing_clients(limits));
                body = list_body("一小时内查询不存在的防伪码超过 " +
                                     std::to_string(limits.unknown_per_hour) +
                                     " 次的客户网络（IPv4 按 /24，IPv6 按 /48 记录）。",
                                 table, path, options_.zone);
            } else {
                table = reports_table(reg->reports());
                body = list_body("买家通过“举报假冒”提交的举报，最新的在前。", table, path, options_.zone);
            }
        } catch (const registry::RegisterError& error) {
            // A register failure gives JSON for API calls and the HTML message page otherwise, CSV
            // requests included.
            return unavailable(error, form == Form::Json);
        }
        if (form == Form::Csv) return csv_response(table, file);
        if (form == Form::Json) return json_text_response(table_json(table));
        const ConsoleFrame frame{.path = path, .account = visit.account, .csrf = visit.csrf};
        return html_response(200, console_page(frame, page->title, body));
    };
    // Busy answers follow the same split as failures: JSON for API calls and an HTML page
    // otherwise.
    auto busy = [api = visit.api] {
        return api ? json_error(503, "the register cannot answer now")
                   : html_response(503, console_message_page("暂时无法读取", "服务繁忙，请稍后再试。", "/admin/"));
    };
    return Routed{.now = std::nullopt, .later = std::move(later), .busy = std::move(busy)};
}

}  // namespace marvanel::serve
