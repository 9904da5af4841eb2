// SPDX-License-Identifier: MIT
// Forgetting old checks while the service runs, against a real register file.
#include "serve/check_log_keeper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "platform/process_identity.h"
#include "registry/open_register.h"
#include "tests/support/temp_dir.h"

namespace marvanel::serve {
namespace {

using testing::TempDir;

// Each case builds a fresh register with one batch, a claimed code and three checks. Two of the
// checks date from 2020 and one is from now. A keeper is then run with the case's day limit, and
// the test counts the checks left in the log.
TEST(CheckLogKeeper, ForgetsChecksOlderThanItsDaysAtStartAndLogsWhatItCannot) {
    struct Case {
        const char* name;
        int days;
        bool opens;
        std::int64_t left;  // checks the log keeps afterwards
        const char* log;    // what its log says; empty: nothing
    };
    // With 400 days, both 2020 checks are forgotten and one remains. With 0 days, all three stay.
    // An opener that throws keeps all three and logs the failure.
    const Case cases[] = {
        {"400 days", 400, true, 1, " check log: 2 checks before "},
        {"0 keeps every check", 0, true, 3, ""},
        {"a register it cannot open", 400, false, 3, " register busy: held (forgetting old checks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const std::string path = dir / "codes.db";
        auto reg = registry::open_register(path);
        const std::int64_t batch = reg->begin_batch({.started_at = "2020-01-01T00:00:00+08:00",
                                                     .mode = "secure", .layout = "L",
                                                     .layout_key = "k", .quantity = 1,
                                                     .file_path = "/tmp/k.txt", .host = "h"});
        reg->claim(batch, std::vector<registry::ClaimedCode>{{7, 1}});
        for (const std::string& at : {std::string("2020-01-01T00:00:00+08:00"),
                                      std::string("2020-02-01T00:00:00+08:00"),
                                      platform::iso_local_time()}) {
            // The February check goes to code 8 and the other two to code 7. That is why code 7's
            // count is 2 below.
            reg->count_check(at.starts_with("2020-02") ? 8 : 7,
                             {.at = at, .client_network = "192.0.2.0/24", .user_agent = "UA"});
        }
        std::mutex mutex;
        std::string log;
        {
            const CheckLogKeeper keeper(
                [&]() -> std::unique_ptr<registry::Register> {
                    // Throwing Busy stands for a register held elsewhere. The keeper must log it
                    // instead of failing.
                    if (!c.opens) throw registry::RegisterError(registry::RegisterError::Kind::Busy, "held");
                    return registry::open_existing_register(path);
                },
                c.days,
                [&](const std::string& line) {
                    // The mutex guards log because the wait loop below reads it while the keeper
                    // may be writing.
                    const std::lock_guard lock(mutex);
                    log += line + "\n";
                });
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // When a log line is expected, polls every 20 ms for up to 10 seconds for the first
            // one. Otherwise the keeper is destroyed at once.
            while (*c.log != '\0' && std::chrono::steady_clock::now() < until) {
                {
                    const std::lock_guard lock(mutex);
                    if (!log.empty()) break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }  // a keeper waiting for its next day stops at once
        std::int64_t left = 0;
        // Summing per-day counts from 2000 onward counts every check still in the log.
        for (const auto& day : reg->checks_per_day("2000-01-01")) left += day.checks;
        EXPECT_EQ(left, c.left);
        // Forgetting log entries must not lower the count stored on the code itself.
        EXPECT_EQ(reg->look_up(7)->checks, 2) << "a code's count stays";
        if (*c.log == '\0') {
            EXPECT_EQ(log, "");
        } else {
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        }
    }
}

}  // namespace
}  // namespace marvanel::serve
