// SPDX-License-Identifier: MIT
// The service against clients that do not play fair: odd framing, pipelining, slow and idle
// connections, a register that stops answering, requests a buyer never made.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <nlohmann/json.hpp>

#include "tests/serve/service_fixture.h"

namespace marvanel::serve {
namespace {

using json = nlohmann::json;
using namespace test;
using Clock = std::chrono::steady_clock;

// Runs a real service on loopback through ServiceFixture and speaks raw HTTP to it, to see how it
// answers clients that frame requests oddly, pipeline them, trickle them, hold connections idle,
// or load a code page without a buyer asking. The fixture opens the register afresh for checks_of,
// and many tests compare a code's check count before and after a request to see whether it was
// counted. HeldRegister wraps each register the service opens so every count_check waits on one
// shared future until the test releases it, which keeps both register connections busy. Timing
// limits are asserted with the steady clock through seconds_since.
double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Writes the body in chunked transfer coding: each piece is its size in hex, CRLF, the bytes and
// CRLF, then a zero-size chunk ends it. The 17-byte body {"code":"GOOD-1"} becomes "11\r\n" plus
// the body, "\r\n0\r\n\r\n"; an empty body gives only the closing chunk.
std::string chunked(std::string_view body, std::size_t piece = 4096) {
    std::string out;
    for (std::size_t at = 0; at < body.size(); at += piece) {
        const std::string_view part = body.substr(at, piece);
        // With the default piece the size line is at most "1000\r\n".
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", part.size());
        out += size + std::string(part) + "\r\n";
    }
    return out + "0\r\n\r\n";
}

TEST(ServiceFraming, EachFramingIsAnsweredAsItsTableSays) {
    ServiceFixture service;
    const std::string good = R"({"code":"GOOD-1"})";
    const std::string api = "POST /api/v1/checks HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        int status;
        bool closes;  // the connection ends after the answer
        int counted;  // checks of GOOD-1 it adds
    };
    // Bodies up to 8 KiB are taken, so a length of 9000 gets 413 before its body is sent, and a
    // 20017-byte chunked body also gets 413. Two lengths, or a length together with chunked in
    // either order, get 400 and close the connection. A 257-byte code gets 400 but the connection
    // stays open, and the slash, full stop, capital C and encoded hyphen paths all count GOOD-1.
    const Case cases[] = {
        {"chunked under the limit", api + "Transfer-Encoding: chunked\r\n\r\n" + chunked(good), 200, false, 1},
        {"chunked over the limit", api + "Transfer-Encoding: chunked\r\n\r\n" +
                                       chunked(good + std::string(20000, ' ')), 413, true, 0},
        {"length over the limit, body not sent", api + "Content-Length: 9000\r\n\r\n", 413, true, 0},
        {"length of 8 KiB", api + "Content-Length: 8192\r\n\r\n" + good + std::string(8192 - good.size(), ' '),
         200, false, 1},
        {"two different lengths", api + "Content-Length: " + std::to_string(good.size()) +
                                      "\r\nContent-Length: 5\r\n\r\n" + good, 400, true, 0},
        {"length and chunked", api + "Content-Length: " + std::to_string(good.size()) +
                                   "\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(good), 400, true, 0},
        {"chunked and length", api + "Transfer-Encoding: chunked\r\nContent-Length: " +
                                   std::to_string(good.size()) + "\r\n\r\n" + chunked(good), 400, true, 0},
        {"256-byte code", http_request("GET", "/c/" + std::string(256, 'A')), 200, false, 0},
        {"257-byte code", http_request("GET", "/c/" + std::string(257, 'A')), 400, false, 0},
        {"trailing slash", http_request("GET", "/c/GOOD-1/"), 200, false, 1},
        {"trailing full stop", http_request("GET", "/c/GOOD-1."), 200, false, 1},
        {"capital C", http_request("GET", "/C/GOOD-1"), 200, false, 1},
        {"encoded code", http_request("GET", "/c/GOOD%2D1"), 200, false, 1},
    };
    for (const Case& k : cases) {
        const std::int64_t before = service.checks_of("GOOD-1");
        RawHttp http(service.port());
        ASSERT_TRUE(http.send(k.bytes)) << k.name;
        const auto reply = http.reply();
        ASSERT_TRUE(reply) << k.name;
        EXPECT_EQ(reply->status, k.status) << k.name << "\n" << reply->body;
        // Waits 2 s for a close that is expected but only 300 ms to confirm the connection stays
        // open, keeping each case short.
        EXPECT_EQ(http.closed_within(k.closes ? 2000 : 300), k.closes) << k.name;
        EXPECT_EQ(service.checks_of("GOOD-1") - before, k.counted) << k.name;
        // A counted check answered with a page must not show the not-found text.
        if (k.counted > 0 && reply->body.starts_with("<")) {
            EXPECT_EQ(reply->body.find("查无此码"), std::string::npos) << k.name << ": a genuine code";
        }
    }
}

TEST(ServiceFraming, PipelinedRequestsAreAnsweredInOrder) {
    ServiceFixture service;
    const std::string check = http_request("POST", "/api/v1/checks",
                                           {"Content-Type: application/json"}, R"({"code":"GOOD-2"})");
    RawHttp http(service.port());
    // Four requests go out in one send; on a fresh fixture the three checks of GOOD-2 must return
    // counts 1, 2, 3 around the page, proving answers come in request order.
    ASSERT_TRUE(http.send(check + http_request("GET", "/") + check + check));
    std::vector<std::string> seen;
    for (int k = 0; k < 4; ++k) {
        const auto reply = http.reply(5000);
        ASSERT_TRUE(reply) << "answer " << k;
        // Parsing is told not to throw, so a page body becomes a discarded value and is recorded
        // as "page".
        const json body = json::parse(reply->body, nullptr, false);
        seen.push_back(body.is_object() ? std::to_string(body.value("checks", 0)) : "page");
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "page", "2", "3"}));
}

TEST(ServiceConnections, SlowClientsFromOneAddressDoNotKeepOthersOut) {
    ServiceFixture service;
    // 200 connections that send part of a request and then nothing: the address's limit
    // refuses all but 32 of them at once.
    std::vector<std::unique_ptr<RawHttp>> slow;
    // Each connection sends a request line and one header, then stops, all from the fixture's
    // default source address.
    for (int k = 0; k < 200; ++k) {
        slow.push_back(std::make_unique<RawHttp>(service.port()));
        slow.back()->send("GET / HTTP/1.1\r\nHost: t\r\n");
    }
    int refused = 0;
    // Up to 200 waits of 20 ms; at least 168 connections must have been closed by then.
    for (auto& connection : slow) refused += connection->closed_within(20) ? 1 : 0;
    EXPECT_GE(refused, 200 - 32);

    const auto start = Clock::now();
    const Reply probe = service.exchange(http_request("GET", "/c/GOOD-1"), "127.0.0.2");
    EXPECT_EQ(probe.status, 200);
    EXPECT_LT(seconds_since(start), 1.0);
}

TEST(ServiceConnections, KeepAliveClientsLeaveTheirOwnAddressAnAnswer) {
    ServiceFixture service;
    std::vector<std::unique_ptr<RawHttp>> idle;
    // Sixteen connections each finish one request and then sit idle, fewer than the 32 one address
    // may hold.
    for (int k = 0; k < 16; ++k) {
        idle.push_back(std::make_unique<RawHttp>(service.port()));
        ASSERT_TRUE(idle.back()->send(http_request("GET", "/")));
        ASSERT_TRUE(idle.back()->reply(5000));
    }
    const auto start = Clock::now();
    EXPECT_EQ(service.get("/").status, 200);
    EXPECT_LT(seconds_since(start), 1.0);
    // Still open and usable: keep-alive is not cut short.
    ASSERT_TRUE(idle.front()->send(http_request("GET", "/")));
    EXPECT_TRUE(idle.front()->reply(1000));
}

TEST(ServiceConnections, ARequestThatTricklesIsCutAtItsDeadline) {
    ServiceFixture service;
    RawHttp slow(service.port());
    const auto start = Clock::now();
    ASSERT_TRUE(slow.send("GET / HTTP/1.1\r\n"));
    // One header line a second keeps the connection busy, never idle, but the whole
    // request must be in within 5 s.
    bool open = true;
    // Nine rounds of one header a second bound the test at about 9 s should the service never cut
    // it; the cut must land between 4.5 and 7 s after the request line.
    for (int k = 0; k < 9 && open; ++k) {
        // The connection counts as shut once it closes within a second or a send fails.
        open = !slow.closed_within(1000) && slow.send("X-Slow: " + std::to_string(k) + "\r\n");
    }
    EXPECT_FALSE(open);
    EXPECT_GE(seconds_since(start), 4.5);
    EXPECT_LT(seconds_since(start), 7.0);
}

// A register whose checks wait until the test lets them go: a server that hangs.
class HeldRegister : public registry::Register {
  public:
    // go is a shared_future so every register the service opens waits on the same promise.
    HeldRegister(std::unique_ptr<registry::Register> inner, std::shared_future<void> go)
        : inner_(std::move(inner)), go_(std::move(go)) {}
    std::int64_t begin_batch(const registry::NewBatch& b) override { return inner_->begin_batch(b); }
    std::vector<std::size_t> claim(std::int64_t b, std::span<const registry::ClaimedCode> c) override {
        return inner_->claim(b, c);
    }
    void finish_batch(std::int64_t b, registry::Outcome o, std::int64_t l, const std::string& e) override {
        inner_->finish_batch(b, o, l, e);
    }
    std::int64_t codes_for_layout(const std::string& k) override { return inner_->codes_for_layout(k); }
    std::optional<registry::Lookup> look_up(registry::CodeHash h) override { return inner_->look_up(h); }
    // The only method that waits; all others pass straight to inner_, so everything but counting a
    // check still answers.
    registry::CheckResult count_check(registry::CodeHash h, const registry::CheckRequest& r) override {
        go_.wait();
        return inner_->count_check(h, r);
    }
    std::vector<registry::Batch> batches() override { return inner_->batches(); }
    bool set_state(std::int64_t b, registry::BatchState s) override { return inner_->set_state(b, s); }
    std::vector<std::int64_t> recover_dead_batches() override { return inner_->recover_dead_batches(); }
    bool writable() override { return inner_->writable(); }
    std::optional<std::int64_t> last_sequence_number(const std::string& p) override {
        return inner_->last_sequence_number(p);
    }
    bool set_facts(std::int64_t b, const registry::BatchFacts& f) override { return inner_->set_facts(b, f); }
    std::int64_t add_report(const registry::Report& r) override { return inner_->add_report(r); }
    std::vector<registry::Report> reports() override { return inner_->reports(); }
    std::vector<registry::BatchChecks> batch_checks() override { return inner_->batch_checks(); }
    std::vector<registry::DayChecks> checks_per_day(const std::string& d) override {
        return inner_->checks_per_day(d);
    }
    std::vector<registry::CopiedCode> copied_codes(const registry::SuspicionLimits& l) override {
        return inner_->copied_codes(l);
    }
    std::vector<registry::GuessingClient> guessing_clients(const registry::SuspicionLimits& l) override {
        return inner_->guessing_clients(l);
    }
    std::int64_t forget_checks_before(const std::string& b) override {
        return inner_->forget_checks_before(b);
    }
    bool add_account(const std::string& n, const std::string& h) override { return inner_->add_account(n, h); }
    bool remove_account(const std::string& n) override { return inner_->remove_account(n); }
    std::optional<std::string> account_password_hash(const std::string& n) override {
        return inner_->account_password_hash(n);
    }
    const registry::CodeKey& code_key() const override { return inner_->code_key(); }
    std::string location() const override { return inner_->location(); }

  private:
    std::unique_ptr<registry::Register> inner_;
    std::shared_future<void> go_;
};

// Two register connections and a bucket of 3 with one token a minute; the wrap puts each register
// the service opens behind the same held future.
TEST(ServiceBusy, ChecksBeyondABusyRegisterGet503InTwoSecondsAndPagesStillLoad) {
    std::promise<void> release;
    std::shared_future<void> go = release.get_future().share();
    ServeOptions options;
    options.connections = 2;
    options.limits = {.per_minute = 1, .burst = 3};
    ServiceFixture service(options, [go](std::unique_ptr<registry::Register> inner) {
        return std::make_unique<HeldRegister>(std::move(inner), go);
    });
    const std::string check = http_request("POST", "/api/v1/checks",
                                           {"Content-Type: application/json"}, R"({"code":"GOOD-1"})");
    // Both register connections wait on the held register.
    auto first = std::async(std::launch::async, [&] { return service.exchange(check); });
    auto second = std::async(std::launch::async, [&] { return service.exchange(check); });
    // Gives both checks time to reach the held register before the third one arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    auto start = Clock::now();
    // With no register free the check waits about 2 s, then gets 503 and a Retry-After header.
    const Reply busy = service.exchange(check);
    const double waited = seconds_since(start);
    EXPECT_EQ(busy.status, 503) << busy.body;
    EXPECT_FALSE(busy.header("retry-after").empty());
    EXPECT_GE(waited, 1.9);
    EXPECT_LT(waited, 3.0);
    start = Clock::now();
    // The code page also needs a register, so it gets 503 and the page's busy text.
    const Reply busy_page = service.get("/c/GOOD-1");
    EXPECT_EQ(busy_page.status, 503);
    EXPECT_NE(busy_page.body.find("暂时"), std::string::npos);

    // The home page and a 404 use no register and must come back within 0.5 s.
    start = Clock::now();
    EXPECT_EQ(service.get("/").status, 200);
    EXPECT_EQ(service.get("/nothing").status, 404);
    EXPECT_LT(seconds_since(start), 0.5) << "pages wait for no register";

    release.set_value();
    EXPECT_EQ(first.get().status, 200);
    EXPECT_EQ(second.get().status, 200);
    // The two 503s took no token: the third of the burst is still there.
    EXPECT_EQ(service.exchange(check).status, 200);
    EXPECT_EQ(service.exchange(check).status, 429);
    EXPECT_EQ(service.checks_of("GOOD-1"), 3);
}

TEST(ServiceCounting, OnlyABuyerOpeningThePageCountsACheck) {
    ServeOptions options;
    // Limits high enough that none of the eleven page loads is refused.
    options.limits = {.per_minute = 1000, .burst = 1000};
    ServiceFixture service(options);
    struct Case {
        const char* name;
        std::vector<std::string_view> headers;
        bool counts;
    };
    const Case cases[] = {
        {"no fetch metadata (scanner, old browser)", {}, true},
        {"top-level navigation", {"Sec-Fetch-Dest: document", "Sec-Fetch-Mode: navigate",
                                  "Sec-Fetch-Site: cross-site", "Sec-Fetch-User: ?1"}, true},
        {"navigate without a destination", {"Sec-Fetch-Mode: navigate"}, true},
        {"image on another site", {"Sec-Fetch-Dest: image", "Sec-Fetch-Mode: no-cors"}, false},
        {"script", {"Sec-Fetch-Dest: script", "Sec-Fetch-Mode: no-cors"}, false},
        {"style", {"Sec-Fetch-Dest: style"}, false},
        {"frame", {"Sec-Fetch-Dest: iframe", "Sec-Fetch-Mode: navigate"}, false},
        {"fetch()", {"Sec-Fetch-Dest: empty", "Sec-Fetch-Mode: cors"}, false},
        {"prefetch of a document", {"Sec-Fetch-Dest: document", "Sec-Fetch-Mode: navigate",
                                    "Sec-Purpose: prefetch"}, false},
        {"old prefetch header", {"Purpose: prefetch"}, false},
        {"site only", {"Sec-Fetch-Site: cross-site"}, false},
    };
    for (const Case& k : cases) {
        const std::int64_t before = service.checks_of("GOOD-1");
        // Built by hand so exactly the case's headers are sent; the blank line ending the head is
        // added at the exchange.
        std::string bytes = "GET /c/GOOD-1 HTTP/1.1\r\nHost: t\r\n";
        for (const std::string_view line : k.headers) bytes += std::string(line) + "\r\n";
        const Reply page = service.exchange(bytes + "\r\n");
        EXPECT_EQ(page.status, 200) << k.name;
        EXPECT_EQ(page.body.find("查无此码"), std::string::npos) << k.name << ": the page still answers";
        EXPECT_NE(page.body.find("GOOD-1"), std::string::npos) << k.name;
        EXPECT_EQ(service.checks_of("GOOD-1") - before, k.counts ? 1 : 0) << k.name;
    }
}

TEST(ServiceAccessLog, NoRequestWritesACodeIntoTheLog) {
    ServiceFixture service;
    const std::string code = "SECRET-7731";
    const std::string json_check = R"({"code":")" + code + R"("})";
    // Fifteen requests put the code in the path, query, body or an absolute URL, under several
    // methods and spellings.
    const std::string requests[] = {
        http_request("GET", "/c/" + code),
        http_request("GET", "/C/" + code),
        http_request("GET", "//c/" + code),
        http_request("GET", "/c/" + code + "/"),
        http_request("GET", "/c/" + code + "."),
        http_request("GET", "/c/" + code + "%00"),
        http_request("GET", "/c/" + code + "/more"),
        http_request("GET", "http://t/c/" + code),
        http_request("GET", "/check?code=" + code),
        http_request("GET", "/" + code),
        http_request("GET", "/api/" + code),
        http_request("POST", "/c/" + code, {}, "x"),
        http_request("HEAD", "/c/" + code),
        http_request("POST", "/api/v1/checks", {"Content-Type: application/json"}, json_check),
        http_request("POST", "/api/v1/checks", {"Content-Type: application/json",
                                                "Content-Length: 3"}, json_check),
    };
    for (const std::string& request : requests) {
        RawHttp http(service.port());
        http.send(request);
        // Each answer is awaited before the next request; the flag tells reply that a HEAD answer
        // has no body.
        http.reply(2000, request.starts_with("HEAD"));
    }
    const std::string log = service.log();
    std::size_t lines = 0;
    for (const char c : log) lines += c == '\n';
    // At least fourteen lines for the fifteen requests.
    EXPECT_GE(lines, std::size(requests) - 1) << "one line a request\n" << log;
    EXPECT_EQ(log.find("SECRET"), std::string::npos) << log;
    // A code page's path appears with its code replaced by an ellipsis.
    EXPECT_NE(log.find("\"GET /c/…\" 200"), std::string::npos) << log;
}

}  // namespace
}  // namespace marvanel::serve
