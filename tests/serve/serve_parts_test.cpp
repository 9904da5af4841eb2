// SPDX-License-Identifier: MIT
// The service's parts without a network: reading codes, limits, client addresses, pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include <chrono>
#include <string>

#include "check/code_check.h"
#include "core/check_character.h"
#include "serve/client_address.h"
#include "serve/csrf_token.h"
#include "serve/code_input.h"
#include "serve/connection_table.h"
#include "serve/pages.h"
#include "serve/rate_limit.h"

namespace marvanel::serve {
namespace {

// Tests the service's parts one at a time with no network: reading a typed code and the readings
// tried for it, dates shown in a named time zone, the per-client token bucket, the client address
// taken from X-Forwarded-For and the keys grouped from it, CSRF tokens, escaping in the result
// page, and the per-connection deadlines and per-address limits of the connection table. Each test
// fixes its clock values instead of reading the real clock, except the CSRF test, which passes its
// own time to every validity check. Most tests run a table of cases through one call and tag each
// failure with the case's name.
TEST(ReadCode, TrimsSpacesAndRefusesWhatCannotBeACode) {
    // Each case gives the raw text, the refusal read_code must give, the trimmed code it must
    // keep, and whether CodeCheck must then find no reading of that code.
    struct Case {
        const char* name;
        std::string raw;
        CodeRefusal refusal;
        std::string code;
        bool malformed;
    };
    // The 256-byte limit counts bytes after trimming: 256 'a' with two spaces on each side pass,
    // 257 fail, and 86 three-byte characters (258 bytes) fail though they are only 86 characters;
    // empty, blank, control and DEL inputs pass read_code but have no reading.
    const Case cases[] = {
        {"plain", "999-12345-6789", CodeRefusal::None, "999-12345-6789", false},
        {"spaces and tabs around", " \t999-1\r\n ", CodeRefusal::None, "999-1", false},
        {"ideographic spaces", "\xE3\x80\x80" "ab\xE3\x80\x80", CodeRefusal::None, "ab", false},
        {"inner space kept", "ab cd", CodeRefusal::None, "ab cd", false},
        {"Chinese prefix", "防伪-123", CodeRefusal::None, "防伪-123", false},
        {"256 bytes", std::string(256, 'a'), CodeRefusal::None, std::string(256, 'a'), false},
        {"256 bytes and spaces", "  " + std::string(256, 'a') + "  ", CodeRefusal::None,
         std::string(256, 'a'), false},
        {"257 bytes", std::string(257, 'a'), CodeRefusal::TooLong, "", false},
        {"86 three-byte characters", [] { std::string s; for (int i = 0; i < 86; ++i) s += "码"; return s; }(),
         CodeRefusal::TooLong, "", false},
        {"NUL inside", std::string("ab\0cd", 5), CodeRefusal::HasNul, "", false},
        {"lone continuation byte", "ab\x80", CodeRefusal::NotUtf8, "", false},
        {"truncated sequence", "\xE7\xA0", CodeRefusal::NotUtf8, "", false},
        {"overlong slash", "\xC0\xAF", CodeRefusal::NotUtf8, "", false},
        {"surrogate", "\xED\xA0\x80", CodeRefusal::NotUtf8, "", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", CodeRefusal::NotUtf8, "", false},
        {"GBK bytes", "\xB7\xC0\xCE\xB1", CodeRefusal::NotUtf8, "", false},
        {"empty", "", CodeRefusal::None, "", true},
        {"only spaces", "   ", CodeRefusal::None, "", true},
        {"control character", "ab\x01" "cd", CodeRefusal::None, "ab\x01" "cd", true},
        {"DEL", "ab\x7F", CodeRefusal::None, "ab\x7F", true},
    };
    for (const Case& c : cases) {
        const CodeInput input = read_code(c.raw);
        EXPECT_EQ(input.refusal, c.refusal) << c.name;
        EXPECT_EQ(input.code, c.code) << c.name;
        // Refused inputs carry an empty code, so whether a code is malformed is asked only of
        // accepted ones.
        if (input.refusal == CodeRefusal::None) {
            EXPECT_EQ(check::CodeCheck().readings(input.code).empty(), c.malformed) << c.name;
        }
    }
}

TEST(ReadCode, AWrongCheckCharacterIsMalformedOnlyWhereCodesCarryOne) {
    struct Case {
        const char* code;
        bool with_check;  // malformed when codes carry a check character
    };
    // 7992739871 has MOD 11-10 check digit 3 over its digits; Chinese characters never count.
    const std::string right = "7992739871" + std::string(1, check_character("7992739871"));
    // Takes '0', or '1' when the right character is '0', so wrong always differs from right in its
    // last character only.
    const std::string wrong = "7992739871" + std::string(1, right.back() == '0' ? '1' : '0');
    // The prefix and hyphen are skipped by the check, so this passes exactly as right does.
    const std::string chinese = "防伪-" + right;
    const std::string letters_right = "AB12" + std::string(1, check_character("AB12"));
    const Case cases[] = {
        {right.c_str(), false},    {wrong.c_str(), true}, {chinese.c_str(), false},
        {letters_right.c_str(), false}, {"AB12?", true},
    };
    // A CodeCheck with one reading that demands a check character; the default CodeCheck at the
    // loop's second line demands none, so every case, even "AB12?", has a reading there.
    CodeReading checked;
    checked.check_character = true;
    const check::CodeCheck with_check({{checked, {}}});
    for (const Case& c : cases) {
        EXPECT_EQ(with_check.readings(c.code).empty(), c.with_check) << c.code;
        EXPECT_FALSE(check::CodeCheck().readings(c.code).empty()) << c.code;
    }
}

TEST(ReadCode, ATypedCodeIsTriedAsTypedThenAsTheLayoutIssuedIt) {
    const CodeReading exact;
    // The reading built from Upper with true, false turns "abc-01o" into "ABC-010" and "x1l" into
    // "X11", as the cases below show.
    const CodeReading upper_readable{CodeReading::Case::Upper, true, false};
    const struct {
        const char* code;
        const CodeReading& reading;
        std::vector<std::string> readings;
    } cases[] = {
        {"abc-01o", exact, {"abc-01o"}},
        {"abc-01o", upper_readable, {"abc-01o", "ABC-010"}},
        {"ABC-010", upper_readable, {"ABC-010"}},
        {"防伪-x1l", upper_readable, {"防伪-x1l", "防伪-X11"}},
        {"😀-abc", upper_readable, {"😀-abc"}},  // GBK cannot hold it: never issued
    };
    // Builds a CodeCheck holding just the one reading under test.
    const auto readings_of = [](std::string_view code, const CodeReading& reading) {
        return check::CodeCheck({{reading, {}}}).readings(code);
    };
    for (const auto& c : cases) EXPECT_EQ(readings_of(c.code, c.reading), c.readings) << c.code;

    // With check characters, a code is invalid only when no reading of it is valid.
    const std::string issued = "AB12" + std::string(1, check_character("AB12"));
    // Lower-cases every character of the issued code, so it is valid only once the Upper reading
    // restores its case; "ab12?" has no reading whose check character matches.
    std::string typed = issued;
    for (char& ch : typed) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const CodeReading upper{CodeReading::Case::Upper, false, true};
    EXPECT_FALSE(readings_of(typed, upper).empty());
    EXPECT_TRUE(readings_of("ab12?", upper).empty());
}

TEST(Pages, TimesAreShownInTheServiceZoneWithTheZoneNamed) {
    // Loads the named zone; a failure is recorded and a default TimeZone is used so the remaining
    // cases still run.
    const auto zone = [](const char* name) {
        std::string error;
        auto found = platform::TimeZone::named(name, error);
        EXPECT_TRUE(found) << name << ": " << error;
        return found.value_or(platform::TimeZone());
    };
    const struct {
        const char* zone;
        const char* iso;
        const char* shown;
    } cases[] = {
        {"Asia/Shanghai", "2026-12-13T06:05:09+00:00", "2026年12月13日 14:05:09 北京时间"},
        {"Asia/Shanghai", "2026-12-13T14:05:09+08:00", "2026年12月13日 14:05:09 北京时间"},
        {"Etc/UTC", "2026-12-13T14:05:09+08:00", "2026年12月13日 06:05:09 UTC+00:00"},
        {"Asia/Tokyo", "2026-12-31T23:30:00+08:00", "2027年1月1日 00:30:00 UTC+09:00"},
        {"America/New_York", "2026-12-13T12:00:00Z", "2026年12月13日 07:00:00 UTC-05:00"},
        // Past the file's transitions its closing rule decides: summer time in 2060.
        {"Europe/Berlin", "2060-07-01T12:00:00+00:00", "2060年7月1日 14:00:00 UTC+02:00"},
        {"Europe/Berlin", "2060-01-01T12:00:00+00:00", "2060年1月1日 13:00:00 UTC+01:00"},
        {"Asia/Kolkata", "2026-12-13T00:00:00Z", "2026年12月13日 05:30:00 UTC+05:30"},
        {"Asia/Shanghai", "not a time", "not a time"},
    };
    for (const auto& c : cases) EXPECT_EQ(readable_time(c.iso, zone(c.zone)), c.shown) << c.zone;

    std::string error;
    // An unknown name, relative and absolute paths, an empty name and a bare area must all be
    // refused by named.
    for (const char* bad : {"Mars/Olympus", "../../etc/passwd", "/etc/localtime", "", "Asia/"}) {
        EXPECT_FALSE(platform::TimeZone::named(bad, error)) << bad;
    }
}

TEST(RateLimiter, ABucketOfTenRefillsAtTwentyAMinuteAndRefusalsTakeNothing) {
    // 20 a minute is one token every 3 s; burst 10 is what the bucket can hold.
    RateLimiter limiter({.per_minute = 20, .burst = 10});
    const auto t0 = RateLimiter::Clock::time_point{} + std::chrono::hours(1);
    using std::chrono::seconds;
    struct Step {
        const char* client;
        int at_seconds;
        bool allowed;
        int retry_after;
    };
    std::vector<Step> steps;
    // Ten takes at 0 s empty the bucket.
    for (int i = 0; i < 10; ++i) steps.push_back({"a", 0, true, 0});
    const Step rest[] = {
        {"a", 0, false, 3},   // empty: one token comes every 3 s
        {"a", 1, false, 2},   // a refusal takes nothing, so the wait only shrinks
        {"b", 1, true, 0},    // another client has its own bucket
        {"a", 3, true, 0},
        {"a", 3, false, 3},
        {"a", 63, true, 0},   // a minute gives 20 tokens, but the bucket holds 10
    };
    steps.insert(steps.end(), std::begin(rest), std::end(rest));
    for (int i = 0; i < 9; ++i) steps.push_back({"a", 63, true, 0});
    steps.push_back({"a", 63, false, 3});
    // Each step runs at t0 plus its seconds; an allowed take reports a retry_after of 0.
    for (std::size_t k = 0; k < steps.size(); ++k) {
        const RateDecision d = limiter.take(steps[k].client, t0 + seconds(steps[k].at_seconds));
        EXPECT_EQ(d.allowed, steps[k].allowed) << "step " << k;
        EXPECT_EQ(d.retry_after_seconds, steps[k].retry_after) << "step " << k;
    }
}

TEST(RateLimiter, AFullTableForgetsIdleClientsButNotBusyOnes) {
    // The second argument caps the table at two clients; at 60 a minute one token comes each
    // second, so a bucket of 2 is full again 1 s after one take.
    RateLimiter limiter({.per_minute = 60, .burst = 2}, 2);
    const auto t0 = RateLimiter::Clock::time_point{} + std::chrono::hours(1);
    EXPECT_TRUE(limiter.take("a", t0).allowed);
    EXPECT_TRUE(limiter.take("b", t0).allowed);
    // At t0 both a and b still have a token to regain, so neither can be dropped to make room for
    // c.
    EXPECT_FALSE(limiter.take("c", t0).allowed) << "a and b are still counting down";
    // By 5 s a and b are full again, so one of them can be forgotten; a is then still allowed at 5
    // s.
    EXPECT_TRUE(limiter.take("c", t0 + std::chrono::seconds(5)).allowed) << "both refilled";
    EXPECT_TRUE(limiter.take("a", t0 + std::chrono::seconds(5)).allowed);
}

TEST(ClientAddress, ForwardedForIsBelievedFromTrustedProxiesOnly) {
    const std::vector<std::string> proxies = {"127.0.0.1", "10.0.0.2"};
    struct Case {
        const char* name;
        const char* peer;
        const char* forwarded;
        const char* client;
    };
    const Case cases[] = {
        {"no proxy", "203.0.113.9", "", "203.0.113.9"},
        {"untrusted peer's header ignored", "203.0.113.9", "198.51.100.1", "203.0.113.9"},
        {"trusted proxy", "127.0.0.1", "198.51.100.1", "198.51.100.1"},
        {"client's own claim on the left ignored", "127.0.0.1", "1.2.3.4, 198.51.100.1",
         "198.51.100.1"},
        {"chain of trusted proxies", "127.0.0.1", "1.2.3.4, 198.51.100.1, 10.0.0.2",
         "198.51.100.1"},
        {"garbage leaves the proxy", "127.0.0.1", "<script>", "127.0.0.1"},
        {"IPv6 client", "127.0.0.1", "2001:DB8::1", "2001:db8::1"},
        {"mapped IPv4 peer", "::ffff:127.0.0.1", "198.51.100.1", "198.51.100.1"},
        {"spaces", "127.0.0.1", "  198.51.100.1  ", "198.51.100.1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(client_address(c.peer, c.forwarded, proxies), c.client) << c.name;
    }
    struct Key {
        const char* client;
        const char* key;
    };
    // rate_limit_key keeps an IPv4 address whole but groups IPv6 by its /64, so both 2001:db8:1:2
    // addresses share one key; text that is no address is returned as it is.
    const Key keys[] = {{"198.51.100.1", "198.51.100.1"},
                        {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
                        {"2001:db8:1:2:ffff::1", "2001:db8:1:2::/64"},
                        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
                        {"not an address", "not an address"}};
    for (const Key& k : keys) EXPECT_EQ(rate_limit_key(k.client), k.key) << k.client;
    // client_network groups IPv4, mapped or not, by /24 and IPv6 by /48; ::1 becomes ::/48, and
    // text that is no address gives an empty string.
    const Key networks[] = {{"198.51.100.77", "198.51.100.0/24"},
                            {"::ffff:198.51.100.77", "198.51.100.0/24"},
                            {"2001:db8:1:2:3:4:5:6", "2001:db8:1::/48"},
                            {"2001:db8:1:ffff::1", "2001:db8:1::/48"},
                            {"::1", "::/48"},
                            {"not an address", ""}};
    for (const Key& k : networks) EXPECT_EQ(client_network(k.client), k.key) << k.client;
}

TEST(CsrfToken, HoldsOnlyForItsKeyBindingAndAge) {
    const CsrfKey key = CsrfKey::random();
    const auto made = std::chrono::system_clock::now();
    const std::string token = csrf_token(key, "session-a", made);
    std::string tampered = token;
    // Changes the last character to 'A', or to 'B' when it already is 'A', so the tampered token
    // always differs.
    tampered.back() = tampered.back() == 'A' ? 'B' : 'A';
    struct Case {
        const char* name;
        const CsrfKey* key;
        std::string binding;
        std::string token;
        std::chrono::system_clock::duration later;
        bool valid;
    };
    const CsrfKey other = CsrfKey::random();
    // A token holds at 1 min and not at 9 h, nor at an age below zero. "no time" keeps the token
    // from its first '.' onward, so nothing stands before the dot.
    const Case cases[] = {
        {"fresh", &key, "session-a", token, std::chrono::minutes(1), true},
        {"other binding", &key, "session-b", token, std::chrono::minutes(1), false},
        {"other key", &other, "session-a", token, std::chrono::minutes(1), false},
        {"too old", &key, "session-a", token, std::chrono::hours(9), false},
        {"from the future", &key, "session-a", token, -std::chrono::minutes(1), false},
        {"tampered", &key, "session-a", tampered, std::chrono::minutes(1), false},
        {"empty", &key, "session-a", "", std::chrono::minutes(1), false},
        {"no time", &key, "session-a", token.substr(token.find('.')), std::chrono::minutes(1), false},
    };
    for (const Case& c : cases) {
        // Validity is judged at made plus the case's offset, not at the real clock.
        EXPECT_EQ(csrf_token_valid(*c.key, c.binding, c.token, made + c.later), c.valid) << c.name;
    }
}

TEST(Pages, EverythingFromTheRequestIsEscapedAndTheTextsAreTheBuyersOnes) {
    // All five characters < > " & ' are replaced, the quote ' by a numeric entity.
    EXPECT_EQ(html_escape(R"(<script>alert("x")</script>&'a')"),
              "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;&amp;&#39;a&#39;");
    using S = registry::CheckResult::Status;
    struct Case {
        registry::CheckResult result;
        const char* text;
    };
    // With one check the page gives the first-check text; with 2 it names the count and the first
    // time, shown at +00:00, so 14:05:09+08:00 reads 06:05:09.
    const Case cases[] = {
        {{S::Genuine, 1, "2026-12-13T14:05:09+08:00", 3}, "正品：此防伪码为首次查询。"},
        {{S::Genuine, 2, "2026-12-13T14:05:09+08:00", 3},
         "此防伪码已被查询 2 次，首次查询时间：2026年12月13日 06:05:09 UTC+00:00。如非您本人查询，谨防假冒。"},
        {{S::Unknown, 0, "", 0}, "查无此码，谨防假冒。"},
        {{S::Suspended, 1, "", 3}, "已被暂停"},
        {{S::Recalled, 1, "", 3}, "已被召回"},
    };
    for (const Case& c : cases) {
        // The code passed in plays a value from the request: it must appear only escaped, and no
        // page may hold a script tag or any "http" text.
        const std::string html = result_page("<b>\"x\"</b>", c.result);
        EXPECT_NE(html.find(c.text), std::string::npos) << c.text;
        EXPECT_NE(html.find("&lt;b&gt;&quot;x&quot;&lt;/b&gt;"), std::string::npos);
        EXPECT_EQ(html.find("<b>"), std::string::npos);
        EXPECT_EQ(html.find("<script"), std::string::npos);
        EXPECT_EQ(html.find("http"), std::string::npos) << "no outside assets";
    }
    // A first time that is no timestamp is shown unchanged by readable_time, so it must be escaped
    // too.
    const std::string odd = result_page("c", {S::Genuine, 5, "<i>not a time</i>", 1});
    EXPECT_NE(odd.find("&lt;i&gt;not a time&lt;/i&gt;"), std::string::npos);
}

TEST(ConnectionTable, HoldsEachAddressToItsLimitAndEachPhaseToItsDeadline) {
    using namespace std::chrono_literals;
    ConnectionTable table({.request = 5s, .keep_alive = 15s, .per_address = 2,
                           .unlimited = {"10.0.0.9"}});
    const ConnectionTable::Clock::time_point t0{};
    // Collects the descriptors cut_overdue reports at t0 plus at, sorted since the table gives no
    // order.
    const auto cut_at = [&](std::chrono::milliseconds at) {
        std::vector<int> cut;
        table.cut_overdue(t0 + at, [&](int fd) { cut.push_back(fd); });
        std::sort(cut.begin(), cut.end());
        return cut;
    };
    const auto a = table.opened(1, "192.0.2.1", t0);
    const auto b = table.opened(2, "192.0.2.1", t0 + 1s);
    EXPECT_NE(a, 0U);
    EXPECT_NE(b, 0U);
    // opened returns 0 for a refused connection; fd 3 is never in the table.
    EXPECT_EQ(table.opened(3, "192.0.2.1", t0), 0U) << "a third from one address";
    EXPECT_NE(table.opened(4, "192.0.2.2", t0), 0U) << "another address has its own";
    for (int k = 0; k < 5; ++k) EXPECT_NE(table.opened(10 + k, "10.0.0.9", t0), 0U) << "proxy";

    // A's request line comes at 4 s: its time still runs from the connection's start.
    table.request_started(a, t0 + 4s);
    // B's request is whole at 2 s and answered at 3 s: it may idle until 18 s.
    table.request_complete(b);
    EXPECT_EQ(cut_at(4900ms), std::vector<int>{});
    // Cut at 5 s: fd 1 despite its request line at 4 s, and 4 and 10 to 14, none of them with a
    // complete request; fd 2 is past its request phase and descriptor 3 was refused.
    EXPECT_EQ(cut_at(5s), (std::vector<int>{1, 4, 10, 11, 12, 13, 14}));
    EXPECT_EQ(cut_at(6s), std::vector<int>{}) << "each is cut once";
    // Answered at 3 s, b may idle until 3 + 15 = 18 s.
    table.answered(b, t0 + 3s);
    EXPECT_EQ(cut_at(17s), std::vector<int>{});
    // Its next request line at 17 s has 5 s for the rest.
    table.request_started(b, t0 + 17s);
    EXPECT_EQ(cut_at(21s), std::vector<int>{});
    // The request started at 17 s must be whole by 17 + 5 = 22 s.
    EXPECT_EQ(cut_at(22s), std::vector<int>{2});

    table.closed(a);
    EXPECT_NE(table.opened(5, "192.0.2.1", t0), 0U) << "a closed connection frees its place";
}

}  // namespace
}  // namespace marvanel::serve
