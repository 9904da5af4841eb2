// SPDX-License-Identifier: MIT
// The console's parts without a server: CSV cells, forms and cookies, sessions, the sign-in
// guard, the chart's scale and the days it spans.
#include <gtest/gtest.h>

#include "serve/console_chart.h"
#include "serve/console_http.h"
#include "serve/console_lists.h"
#include "serve/console_login_guard.h"
#include "serve/console_sessions.h"
#include "serve/console_table.h"

namespace marvanel::serve {
namespace {

using namespace std::chrono_literals;

// Cells starting with =, +, -, @ or a tab get a leading apostrophe. Cells holding a comma, newline
// or quote are quoted, with inner quotes doubled. The HYPERLINK case gets both treatments.
TEST(ConsoleCsv, CellsAFormulaCouldStartWithAreMadeText) {
    const struct {
        const char* cell;
        const char* written;
    } cases[] = {
        {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {"+1", "'+1"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"批次 1 第 2 行", "批次 1 第 2 行"},
        {"a,b", "\"a,b\""},
        {"two\nlines", "\"two\nlines\""},
        {"", ""},
    };
    for (const auto& c : cases) {
        const Table table{.columns = {{"k", "列"}}, .rows = {{c.cell}}};
        // The expected output is the UTF-8 byte order mark, the header row, then the one cell,
        // with each row ended by CRLF.
        EXPECT_EQ(table_csv(table), std::string("\xEF\xBB\xBF列\r\n") + c.written + "\r\n") << c.cell;
    }
}

TEST(ConsoleTable, PagesEscapeEveryCellAndShowTimesReadable) {
    const Table table{.columns = {{"note", "说明"}, {"at", "时间", Column::Kind::Time}},
                      .rows = {{"<script>x</script>", "2026-12-13T14:05:09+08:00"}}};
    std::string error;
    const auto shanghai = platform::TimeZone::named("Asia/Shanghai", error);
    ASSERT_TRUE(shanghai) << error;
    // HTML escapes cell text, and it renders Time columns in the given zone in Chinese date form.
    // JSON keeps the raw text and ISO time. There, "at" comes before "note" even though the
    // columns list note first.
    const std::string html = table_html(table, *shanghai);
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;"), std::string::npos);
    EXPECT_NE(html.find("2026年12月13日 14:05:09"), std::string::npos);
    EXPECT_EQ(table_json(table),
              R"([{"at":"2026-12-13T14:05:09+08:00","note":"<script>x</script>"}])");
}

TEST(ConsoleForm, FieldsAndCookiesAreRead) {
    // "+" becomes a space, valid %XX escapes are decoded, the malformed %ZZ is kept literally, and
    // a missing field reads as empty.
    const Fields fields = form_fields("csrf=1.ab-_&name=%E8%80%81+%E6%9D%BF&empty=&bare&x=%ZZ");
    EXPECT_EQ(field_value(fields, "csrf"), "1.ab-_");
    EXPECT_EQ(field_value(fields, "name"), "老 板");
    EXPECT_EQ(field_value(fields, "empty"), "");
    EXPECT_EQ(field_value(fields, "x"), "%ZZ");
    EXPECT_EQ(field_value(fields, "missing"), "");

    HttpRequest request;
    // Every cookie header is searched, pairs are split on ";" and spaces around names and values
    // are trimmed. Names must match exactly, so "session" does not find mv_session.
    request.headers = {{"cookie", "a=1; mv_session = abc ;b=2"}, {"cookie", "mv_login=xyz"}};
    EXPECT_EQ(cookie_value(request, "mv_session"), "abc");
    EXPECT_EQ(cookie_value(request, "mv_login"), "xyz");
    EXPECT_EQ(cookie_value(request, "session"), "");

    // Every console cookie is scoped to /admin, HttpOnly and SameSite=Strict. An empty value with
    // the last argument true adds Max-Age=0 and Secure.
    EXPECT_EQ(console_cookie("s", "v", false), "s=v; Path=/admin; HttpOnly; SameSite=Strict");
    EXPECT_EQ(console_cookie("s", "", true),
              "s=; Path=/admin; HttpOnly; SameSite=Strict; Max-Age=0; Secure");
}

TEST(ConsoleSessions, IdleSessionsEndAndUseKeepsThemAlive) {
    // Sessions end after 10 seconds idle, and at most 2 are held at once.
    SessionTable sessions(10s, 2);
    const auto t0 = SessionTable::Clock::time_point{} + 1h;
    const std::string a = sessions.open("a", t0);
    EXPECT_EQ(a.size(), 43u);  // 32 random bytes
    EXPECT_EQ(sessions.use(a, t0 + 9s), "a");
    EXPECT_EQ(sessions.use(a, t0 + 18s), "a");  // 9 s after its last use
    EXPECT_FALSE(sessions.use(a, t0 + 29s));    // 11 s idle
    EXPECT_FALSE(sessions.use(a, t0 + 30s));    // and gone for good

    // With a gone, b and c fill both slots. Opening d then evicts b, the one idle longest.
    const std::string b = sessions.open("b", t0);
    const std::string c = sessions.open("c", t0 + 1s);
    const std::string d = sessions.open("d", t0 + 2s);  // full: the longest idle gives way
    EXPECT_FALSE(sessions.use(b, t0 + 3s));
    EXPECT_EQ(sessions.use(c, t0 + 3s), "c");
    sessions.close(c);
    EXPECT_FALSE(sessions.use(c, t0 + 3s));
    EXPECT_EQ(sessions.use(d, t0 + 3s), "d");
    // An empty id never matches a session.
    EXPECT_FALSE(sessions.use("", t0 + 3s));
}

TEST(ConsoleLoginGuard, FailuresDoubleTheWaitUntilASuccess) {
    // The per-client limits are set high so that only the per-account delay is exercised. That
    // delay starts at 1 s, doubles with each failure and is capped at 4 s.
    LoginGuard guard({.per_client = {.per_minute = 1000, .burst = 1000},
                      .first_delay = 1s, .max_delay = 4s});
    using Result = LoginGuard::Result;
    auto t = LoginGuard::Clock::time_point{} + 1h;
    // {seconds since the last attempt, result of an admitted attempt, expected wait}
    const struct {
        std::chrono::milliseconds after;
        int wait;
        Result result;
    } steps[] = {
        {0ms, 0, Result::Failed},        // waits 1 s now
        {500ms, 1, Result::Unchecked},
        {600ms, 0, Result::Failed},      // waits 2 s
        {1500ms, 1, Result::Unchecked},
        {600ms, 0, Result::Failed},      // waits 4 s
        {0ms, 4, Result::Unchecked},
        {4s, 0, Result::Failed},         // 8 s capped at 4 s
        {3s, 1, Result::Unchecked},
        {1s, 0, Result::Succeeded},      // a success clears the failures
        {0ms, 0, Result::Failed},        // so this one waits 1 s again
        {0ms, 1, Result::Unchecked},
    };
    int step = 0;
    for (const auto& s : steps) {
        t += s.after;
        // A nonzero result is the remaining wait in whole seconds, rounded up. At step 3, 1.5 s
        // after a failure that set 2 s, 0.5 s remain and 1 is returned. Only admitted attempts
        // report how they finished.
        const int wait = guard.admit("client", "boss", t);
        EXPECT_EQ(wait, s.wait) << "step " << step;
        if (wait == 0) guard.finished("boss", s.result, t);
        ++step;
    }
    EXPECT_EQ(guard.admit("client", "other", t), 0) << "each account waits on its own";
}

TEST(ConsoleLoginGuard, OneAttemptPerAccountAtATimeAndFivePerClientAMinute) {
    // With the default limits, an account admits one attempt at a time. c1's attempt on boss plus
    // four more reach five in the minute, so the sixth is refused. c2's attempts do not count
    // against c1.
    LoginGuard guard(LoginLimits{});
    const auto t = LoginGuard::Clock::time_point{} + 1h;
    EXPECT_EQ(guard.admit("c1", "boss", t), 0);
    EXPECT_EQ(guard.admit("c2", "boss", t), 1) << "the first is still being checked";
    guard.finished("boss", LoginGuard::Result::Unchecked, t);
    EXPECT_EQ(guard.admit("c2", "boss", t), 0);
    guard.finished("boss", LoginGuard::Result::Unchecked, t);
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(guard.admit("c1", "name" + std::to_string(n), t), 0);
    }
    EXPECT_GT(guard.admit("c1", "name9", t), 0) << "c1's sixth attempt in a minute";
}

TEST(ConsoleChart, ScaleAndDays) {
    // The scale top is the smallest value in the 1, 2, 5, 10, 20, 50 … series that is at least the
    // largest count, with 0 mapped to 1. For example, 21 gives 50 and 501 gives 1000.
    const std::pair<std::int64_t, std::int64_t> scales[] = {
        {0, 1}, {1, 1}, {2, 2}, {3, 5}, {7, 10}, {11, 20}, {20, 20}, {21, 50}, {501, 1000}};
    for (const auto& [largest, top] : scales) EXPECT_EQ(chart_scale_top(largest), top) << largest;

    // Lists the given number of days ending on the date, inclusive, across the leap day. A
    // datetime is cut to its date: 90 days ending on 2026-12-13 start on 2026-09-15 (16+31+30+13).
    // An invalid date or junk gives an empty list.
    const auto days = days_up_to("2024-03-01", 3);
    EXPECT_EQ(days, (std::vector<std::string>{"2024-02-28", "2024-02-29", "2024-03-01"}));
    EXPECT_EQ(days_up_to("2026-12-13T10:00:00+08:00", 90).front(), "2026-09-15");
    EXPECT_TRUE(days_up_to("2026-02-30", 3).empty());
    EXPECT_TRUE(days_up_to("junk", 3).empty());

    // The title is escaped, the largest count of 3 puts 5 at the top of the axis, days are
    // labelled MM-DD, and no script element appears.
    const std::string svg = checks_chart_svg("全部 <批次>", days, {0, 3, 1});
    EXPECT_NE(svg.find("<title>全部 &lt;批次&gt;</title>"), std::string::npos);
    EXPECT_NE(svg.find(">5</text>"), std::string::npos);  // the scale's top for 3
    EXPECT_NE(svg.find(">02-28</text>"), std::string::npos);
    EXPECT_EQ(svg.find("<script"), std::string::npos);
}

TEST(ConsoleLists, CopiesNameTheLabelByBatchAndLine) {
    const auto table = copies_table({{.batch = 4, .line = 1207, .checks = 9, .networks = 3,
                                      .first_checked_at = "f", .last_checked_at = "l"}});
    EXPECT_EQ(table.rows.at(0),
              (std::vector<std::string>{"批次 4 第 1207 行", "9", "3", "f", "l"}));
    registry::Batch first;
    first.number = 1;
    first.lines = 10;
    registry::Batch second;
    second.number = 2;
    second.lines = 20;
    second.state = registry::BatchState::Recalled;
    second.facts = {.product = "绿茶", .made_on = "2026-12-01", .note = ""};
    // Here batch 2 is listed before batch 1. A batch with no check statistics shows 0 checks and
    // empty times, and the state is shown as text.
    const auto batches = batches_table(
        {first, second}, {{.batch = 2, .checks = 7, .first_checked_at = "a", .last_checked_at = "b"}});
    EXPECT_EQ(batches.rows.at(0), (std::vector<std::string>{"2", "绿茶", "2026-12-01", "20", "7",
                                                             "a", "b", "已召回"}));
    EXPECT_EQ(batches.rows.at(1), (std::vector<std::string>{"1", "", "", "10", "0", "", "",
                                                             "正常"}));
}

}  // namespace
}  // namespace marvanel::serve
