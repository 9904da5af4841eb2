// SPDX-License-Identifier: MIT
// The service over real HTTP on loopback, with a real register file behind it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/serve/service_fixture.h"

namespace marvanel::serve {
namespace {

using json = nlohmann::json;
using namespace test;

TEST(ServiceHttp, TheApiAnswersEachKindOfCodeAndRefusesWhatIsNotACheck) {
    ServiceFixture service;
    struct Case {
        const char* name;
        std::string body;
        const char* type;
        int status;
        json expected;  // fields that must be there with these values
        std::vector<const char*> absent;
    };
    // Built through json so the body stays valid JSON; the 257 'A' characters make 257 bytes, a
    // length the table expects to be refused with 400.
    const std::string long_code = json{{"code", std::string(257, 'A')}}.dump();
    // Rows run in order and share one register: "genuine again" expects checks 2 only because the
    // first row already counted GOOD-1, and its padded code "  GOOD-1\t" must be trimmed onto that
    // same record.
    const Case cases[] = {
        {"genuine, first check", R"({"code":"GOOD-1"})", "application/json", 200,
         {{"status", "genuine"}, {"checks", 1}, {"batch", service.batch(0)}}, {}},
        {"genuine again, spaces around", R"({"code":"  GOOD-1\t"})", "application/json; charset=utf-8",
         200, {{"status", "genuine"}, {"checks", 2}}, {}},
        {"Chinese code", R"({"code":"防伪-码3"})", "application/json", 200,
         {{"status", "genuine"}, {"checks", 1}}, {}},
        {"unknown", R"({"code":"NOPE-1"})", "application/json", 200, {{"status", "unknown"}},
         {"checks", "batch", "first_checked_at"}},
        {"suspended", R"({"code":"HELD-1"})", "application/json", 200,
         {{"status", "suspended"}, {"checks", 1}, {"batch", service.batch(1)}}, {}},
        {"recalled", R"({"code":"PULLED-1"})", "application/json", 200,
         {{"status", "recalled"}, {"batch", service.batch(2)}}, {}},
        {"empty code", R"({"code":"  "})", "application/json", 200, {{"status", "invalid"}},
         {"checks"}},
        {"control character", R"({"code":"GOOD\u0001"})", "application/json", 200,
         {{"status", "invalid"}}, {}},
        {"257 bytes", long_code, "application/json", 400, json::object(), {"status"}},
        {"NUL", R"({"code":"GOOD-1\u0000"})", "application/json", 400, json::object(), {"status"}},
        {"invalid UTF-8", "{\"code\":\"GOOD\xff\"}", "application/json", 400, json::object(),
         {"status"}},
        {"not JSON", "code=GOOD-1", "application/json", 400, json::object(), {"status"}},
        {"JSON but not an object", R"(["GOOD-1"])", "application/json", 400, json::object(), {}},
        {"no code", R"({"kod":"GOOD-1"})", "application/json", 400, json::object(), {}},
        {"code not a string", R"({"code":12345})", "application/json", 400, json::object(), {}},
        {"form body", "code=GOOD-1", "application/x-www-form-urlencoded", 415, json::object(), {}},
        {"body too large", std::string(20000, ' ') + R"({"code":"GOOD-1"})", "application/json",
         413, json::object(), {}},
    };
    // Each row is posted with its own Content-Type, so the form-body row differs from "not JSON"
    // only in its type, 415 against 400.
    for (const Case& k : cases) {
        const Reply res = service.post(k.body, k.type);
        EXPECT_EQ(res.status, k.status) << k.name << ": " << res.body;
        // Parsing with exceptions off yields a discarded value instead of throwing, so a reply
        // that is not JSON fails the object assertion below with the case name rather than
        // aborting the test.
        const json body = json::parse(res.body, nullptr, false);
        ASSERT_TRUE(body.is_object()) << k.name << ": " << res.body;
        // Every reply, error statuses included, must declare a JSON body.
        EXPECT_NE(res.header("content-type").find("application/json"), std::string::npos);
        for (const auto& [field, value] : k.expected.items()) {
            // value(field, json()) gives null for a missing field, so an absent expected field
            // fails this comparison instead of throwing.
            EXPECT_EQ(body.value(field, json()), value) << k.name << ": " << field;
        }
        for (const char* field : k.absent) EXPECT_FALSE(body.contains(field)) << k.name << ": " << field;
        // Refusals carry an "error" field whatever the status code.
        if (k.status >= 400) {
            EXPECT_TRUE(body.contains("error")) << k.name;
        }
    }
    // Only the two genuine GOOD-1 rows counted; the 400, 413 and 415 rows that name GOOD-1 added
    // nothing.
    EXPECT_EQ(service.checks_of("GOOD-1"), 2) << "refused requests count nothing";

    // GOOD-2 has not been checked yet, so this reply is the one that sets first_checked_at.
    const json first = json::parse(service.post(R"({"code":"GOOD-2"})").body);
    const std::string at = first["first_checked_at"];
    // A shape check rather than a value: 25 characters, 'T' at index 10, an offset sign at 19 and
    // a colon inside the offset at 22, a seconds-precision stamp with a numeric UTC offset and no
    // fraction.
    EXPECT_TRUE(at.size() == 25 && at[10] == 'T' && (at[19] == '+' || at[19] == '-') && at[22] == ':')
        << at;
    // The second check returns the same stamp, so first_checked_at is fixed by the first check and
    // never moved.
    EXPECT_EQ(json::parse(service.post(R"({"code":"GOOD-2"})").body)["first_checked_at"], at);

    struct Other {
        const char* method;
        const char* path;
        int status;
    };
    // A known path with a wrong method gets 405 and an unknown path 404; the /c/ page answers GET
    // only, so even HEAD is refused.
    const Other others[] = {{"GET", "/api/v1/checks", 405}, {"PUT", "/api/v1/checks", 405},
                            {"DELETE", "/api/v1/checks", 405}, {"GET", "/api/v2/checks", 404},
                            {"GET", "/nothing", 404}, {"POST", "/c/GOOD-1", 405},
                            {"HEAD", "/c/GOOD-1", 405}};
    for (const Other& o : others) {
        const Reply res = service.exchange(http_request(o.method, o.path));
        EXPECT_EQ(res.status, o.status) << o.method << " " << o.path;
    }
    // Counting happens only on POST to /api/v1/checks and GET of a /c/ page.
    EXPECT_EQ(service.checks_of("GOOD-1"), 2) << "no other method counts a check";
}

TEST(ServiceHttp, PagesCountChecksShowTheBuyersTextsAndEscapeTheCode) {
    ServiceFixture service;
    // The start page's form must target /check.
    const Reply form = service.get("/");
    EXPECT_EQ(form.status, 200);
    EXPECT_NE(form.body.find("action=\"/check\""), std::string::npos);

    // The code arrives percent-encoded with an encoded space on each side; the redirect drops
    // those spaces and keeps the rest encoded.
    const Reply moved = service.get("/check?code=%20%E9%98%B2%E4%BC%AA-%E7%A0%813%20");
    EXPECT_EQ(moved.status, 303);
    EXPECT_EQ(moved.header("location"), "/c/%E9%98%B2%E4%BC%AA-%E7%A0%813");
    // A 303 to the page only moves the buyer; the count happens when /c/ is fetched.
    EXPECT_EQ(service.checks_of("防伪-码3"), 0) << "the form's redirect counts nothing";

    struct Case {
        const char* path;
        int status;
        const char* text;
    };
    // The first two rows share a path and depend on order: the first visit counts once and shows
    // the first-check text, the second shows the count 2.
    const Case cases[] = {
        {"/c/%E9%98%B2%E4%BC%AA-%E7%A0%813", 200, "正品：此防伪码为首次查询。"},
        {"/c/%E9%98%B2%E4%BC%AA-%E7%A0%813", 200, "此防伪码已被查询 2 次，首次查询时间："},
        {"/c/NOPE", 200, "查无此码，谨防假冒。"},
        {"/c/HELD-1", 200, "已被暂停"},
        {"/c/PULLED-1", 200, "已被召回"},
        {"/c/%3Cscript%3Ealert(1)%3C%2Fscript%3E", 200, "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"/c/%20", 200, "防伪码有误，请核对后重新输入"},
        {"/c/A%00B", 400, "含有空字符"},
        {"/c/A%FFB", 400, "UTF-8"},
    };
    for (const Case& k : cases) {
        const Reply res = service.get(k.path);
        EXPECT_EQ(res.status, k.status) << k.path;
        EXPECT_NE(res.body.find(k.text), std::string::npos) << k.path << "\n" << res.body;
        // No page may contain a raw "<script>": the code echoed from the path must come back
        // HTML-escaped, as the escaped text in its row shows.
        EXPECT_EQ(res.body.find("<script>"), std::string::npos) << k.path;
        // These headers are expected on every page, the 400 pages included.
        EXPECT_EQ(res.header("cache-control"), "no-store");
        EXPECT_EQ(res.header("x-content-type-options"), "nosniff");
        EXPECT_NE(res.header("content-security-policy").find("frame-ancestors 'none'"),
                  std::string::npos);
    }
    // Only the two /c/ visits counted; the redirect before them did not.
    EXPECT_EQ(service.checks_of("防伪-码3"), 2);

    const std::string log = service.log();
    // The log must carry no code, neither a known one nor an unknown one.
    EXPECT_EQ(log.find("防伪"), std::string::npos) << "codes stay out of the access log\n" << log;
    EXPECT_EQ(log.find("NOPE"), std::string::npos) << log;
    std::size_t lines = 0;
    for (const char ch : log) lines += ch == '\n';
    // One log line per request: the start page, the redirect and one per case, 2 + 9 = 11.
    EXPECT_EQ(lines, 2 + std::size(cases)) << log;
}

TEST(ServiceHttp, AClientOverItsLimitGets429AndIsCountedNothing) {
    ServeOptions options;
    // Three tokens at once and one more per minute, so a refusal's Retry-After must lie between 1
    // and 60 seconds.
    options.limits = {.per_minute = 1, .burst = 3};
    // Trusting the loopback peer lets the fixture's X-Forwarded-For choose which client's bucket
    // is used.
    options.trusted_proxies = {"127.0.0.1"};
    ServiceFixture service(options);
    const auto check = [&](const char* forwarded, const char* code) {
        return service.post(json{{"code", code}}.dump(), "application/json", forwarded);
    };
    // These three checks spend the whole burst of 198.51.100.1.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(check("198.51.100.1", "GOOD-1").status, 200);
    // The bucket is already empty here, yet an empty code still gets its 200 "invalid" answer, so
    // invalid input is answered without needing a token.
    EXPECT_EQ(check("198.51.100.1", "").status, 200) << "an invalid code takes no token";
    const Reply refused = check("198.51.100.1", "GOOD-1");
    EXPECT_EQ(refused.status, 429);
    // The "0" prefix makes a missing header parse as 0, which fails the bound below, instead of
    // stoi throwing.
    const int wait = std::stoi("0" + refused.header("retry-after"));
    EXPECT_GE(wait, 1);
    EXPECT_LE(wait, 60);
    // The JSON body repeats the same wait as the header.
    EXPECT_EQ(json::parse(refused.body)["retry_after"], wait);
    EXPECT_EQ(check("198.51.100.1", "NOPE").status, 429) << "unknown codes are guesses too";
    EXPECT_EQ(service.checks_of("GOOD-1"), 3);
    // Behind the trusted proxy another buyer has a bucket of its own; a client's own claim
    // on the left of the header does not give it a new one.
    EXPECT_EQ(check("198.51.100.2", "GOOD-1").status, 200);
    EXPECT_EQ(check("10.9.9.9, 198.51.100.1", "GOOD-1").status, 429);
    // The HTML page draws from the same bucket as the API.
    const Reply page = service.get("/c/GOOD-1", {"X-Forwarded-For: 198.51.100.1"});
    EXPECT_EQ(page.status, 429);
    EXPECT_FALSE(page.header("retry-after").empty());
    // Three checks from the first client plus one from the second; every 429 added nothing.
    EXPECT_EQ(service.checks_of("GOOD-1"), 4);
}

TEST(ServiceHttp, ACodeTypedInSmallLettersIsCountedOnTheCodeIssued) {
    ServeOptions options;
    CodeReading upper;
    // With upper-case reading the typed code is folded before lookup, so "good-2" is counted on
    // GOOD-2.
    upper.letter_case = CodeReading::Case::Upper;
    options.reading = upper;
    ServiceFixture service(options);
    const Reply res = service.post(R"({"code":"good-2"})");
    EXPECT_EQ(res.status, 200);
    EXPECT_NE(res.body.find(R"("status":"genuine")"), std::string::npos) << res.body;
    EXPECT_EQ(service.checks_of("GOOD-2"), 1);
    // Folding does not turn an unknown code into a known one.
    EXPECT_NE(service.post(R"({"code":"nope-1"})").body.find(R"("status":"unknown")"),
              std::string::npos);
}

TEST(ServiceHttp, ForwardedForFromAnUntrustedPeerIsIgnored) {
    ServeOptions options;
    options.limits = {.per_minute = 1, .burst = 2};
    // With no trusted proxy every forwarded address is ignored, so all three posts share the
    // loopback peer's bucket of two and the third gets 429.
    ServiceFixture service(options);  // trusts no proxy
    const char* spoofed[] = {"198.51.100.1", "198.51.100.2", "198.51.100.3"};
    std::vector<int> statuses;
    for (const char* address : spoofed) {
        statuses.push_back(service.post(R"({"code":"GOOD-1"})", "application/json", address).status);
    }
    EXPECT_EQ(statuses, (std::vector<int>{200, 200, 429}));
    // The access log names the real peer, not the forwarded address.
    EXPECT_NE(service.log().find(" 127.0.0.1 "), std::string::npos) << service.log();
}

}  // namespace
}  // namespace marvanel::serve
