// SPDX-License-Identifier: MIT
// What the service answers when the register fails, by the failure's kind, over real HTTP.
#include "serve/register_failure.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "serve/service.h"
#include "tests/serve/raw_http.h"

namespace marvanel::serve {
namespace {

using Kind = registry::RegisterError::Kind;

// A register that opens, then fails every reading and check with one kind of failure.
class FailingRegister final : public registry::Register {
  public:
    // Every method that reads, writes or checks throws a RegisterError of the kind given here.
    // Only writable, code_key and location answer normally, so opening the register succeeds and
    // the first real use fails.
    explicit FailingRegister(Kind kind) : kind_(kind) {}
    std::int64_t begin_batch(const registry::NewBatch&) override { fail(); }
    std::vector<std::size_t> claim(std::int64_t, std::span<const registry::ClaimedCode>) override {
        fail();
    }
    void finish_batch(std::int64_t, registry::Outcome, std::int64_t, const std::string&) override {
        fail();
    }
    std::int64_t codes_for_layout(const std::string&) override { fail(); }
    std::optional<registry::Lookup> look_up(registry::CodeHash) override { fail(); }
    registry::CheckResult count_check(registry::CodeHash, const registry::CheckRequest&) override {
        fail();
    }
    std::vector<registry::Batch> batches() override { fail(); }
    bool set_state(std::int64_t, registry::BatchState) override { fail(); }
    std::vector<std::int64_t> recover_dead_batches() override { fail(); }
    // Answering true makes the register look usable, so a request gets as far as a reading or a
    // check, and that is where fail throws.
    bool writable() override { return true; }
    std::optional<std::int64_t> last_sequence_number(const std::string&) override { fail(); }
    bool set_facts(std::int64_t, const registry::BatchFacts&) override { fail(); }
    std::int64_t add_report(const registry::Report&) override { fail(); }
    std::vector<registry::Report> reports() override { fail(); }
    std::vector<registry::BatchChecks> batch_checks() override { fail(); }
    std::vector<registry::DayChecks> checks_per_day(const std::string&) override { fail(); }
    std::vector<registry::CopiedCode> copied_codes(const registry::SuspicionLimits&) override {
        fail();
    }
    std::vector<registry::GuessingClient> guessing_clients(const registry::SuspicionLimits&) override {
        fail();
    }
    std::int64_t forget_checks_before(const std::string&) override { fail(); }
    bool add_account(const std::string&, const std::string&) override { fail(); }
    bool remove_account(const std::string&) override { fail(); }
    std::optional<std::string> account_password_hash(const std::string&) override { fail(); }
    // Gives back a key generated once for each instance, without throwing. The hashing in the
    // test's backend ignores it anyway.
    const registry::CodeKey& code_key() const override { return key_; }
    std::string location() const override { return "/srv/codes.db"; }

  private:
    // Being noreturn lets the overrides with a return type end in fail() with no return statement.
    [[noreturn]] void fail() const {
        throw registry::RegisterError(kind_, "register /srv/codes.db: it failed");
    }
    Kind kind_;
    registry::CodeKey key_ = registry::CodeKey::generate();
};

// Runs one request to the JSON API and one to the code page for each failure kind. Both must get
// the kind's status, and the log must carry ALARM exactly for the 500 cases.
TEST(RegisterFailure, BusyPassesWith503AndACorruptRegisterRaisesAnAlarmWith500) {
    struct Case {
        Kind kind;
        int status;
        const char* log;
    };
    // Busy and Io pass with 503; every other kind gives 500 and an ALARM line. Each expected log
    // text is the kind's name, followed in the first and third cases by the error's own message.
    const Case cases[] = {
        {Kind::Busy, 503, " register busy: register /srv/codes.db: it failed"},
        {Kind::Io, 503, " register io: "},
        {Kind::Corrupt, 500, " ALARM register corrupt: register /srv/codes.db: it failed"},
        {Kind::Absent, 500, " ALARM register absent: "},
        {Kind::Key, 500, " ALARM register key: "},
        {Kind::Denied, 500, " ALARM register denied: "},
        {Kind::Version, 500, " ALARM register version: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(registry::error_kind_name(c.kind)));
        std::ostringstream log;
        ServeOptions options;
        // Port 0 lets bind pick a free port, which it returns, or 0 or less with the reason in
        // error.
        options.port = 0;
        // The factory builds a fresh FailingRegister each time the service opens one. The hash
        // function returns a fixed hash, so no request depends on a real key.
        Service service(
            options,
            CheckBackend{
                [kind = c.kind] { return std::make_unique<FailingRegister>(kind); },
                [](registry::Register&, std::string_view) { return registry::CodeHash{7}; }},
            log);
        std::string error;
        const int port = service.bind(error);
        ASSERT_GT(port, 0) << error;
        std::thread server([&] { service.run(); });
        const auto ask = [port](const std::string& bytes) {
            testing::RawHttp http(port);
            EXPECT_TRUE(http.send(bytes));
            return http.reply(10'000, false);
        };
        const auto api = ask(testing::http_request("POST", "/api/v1/checks",
                                                   {"Content-Type: application/json"},
                                                   R"({"code":"A7K2M9Q4X1"})"));
        const auto page = ask(testing::http_request("GET", "/c/B3N8P5R6Y2", {}));
        // Stops and joins before any ASSERT below, because an ASSERT returns early and a
        // still-joinable std::thread would end the process when destroyed.
        service.stop();
        server.join();
        ASSERT_TRUE(api && page);
        EXPECT_EQ(api->status, c.status);
        EXPECT_EQ(page->status, c.status);
        // The mapping used by the service must agree with the status actually served.
        EXPECT_EQ(failure_answer(c.kind).status, c.status);
        const std::string text = log.str();
        EXPECT_NE(text.find(c.log), std::string::npos) << text;
        EXPECT_EQ(text.find("ALARM") != std::string::npos, c.status == 500) << text;
        // The checked code's text must never reach the log, even when the register fails.
        EXPECT_EQ(text.find("A7K2M9Q4X1"), std::string::npos) << "a code in the log";
    }
}

}  // namespace
}  // namespace marvanel::serve
