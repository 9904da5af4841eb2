// SPDX-License-Identifier: MIT
// The PostgreSQL register against the private cluster of scripts/with-postgres.sh.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>
#include <vector>

#include "registry/key_file.h"
#include "registry/open_register.h"
#include "registry/postgres_connection.h"
#include "registry/postgres_schema.h"
#include "tests/support/postgres.h"
#include "tests/support/temp_dir.h"

namespace marvanel::registry {
namespace {

using testing::TestDatabase;

// Every test's key file, made by the first open of a new register.
const std::string& key_path() {
    static const testing::TempDir dir;
    static const std::string path = dir / "register.key";
    return path;
}

NewBatch new_batch(std::string layout_key = "layout-a") {
    return NewBatch{.started_at = "2026-12-13T06:00:00+08:00",
                    .mode = "secure",
                    .layout = "[Layout]\nZones=1",
                    .layout_key = std::move(layout_key),
                    .quantity = 100,
                    .file_path = "/tmp/key20261213060000.txt",
                    .host = "printer-1"};
}

CheckRequest request(std::string at) {
    return CheckRequest{.at = std::move(at), .client_network = "192.0.2.0/24", .user_agent = "UA/1"};
}

std::int64_t count(const std::string& url, const char* sql) {
    pg::Connection connection(url);
    return connection.exec(sql).integer(0, 0);
}

TEST(PostgresStore, ClaimRefusesCodesAlreadyRegisteredOrRepeatedInTheBlock) {
    MARVANEL_NEED_POSTGRES();
    TestDatabase db;
    auto reg = open_or_make_register(db.url(), key_path());
    const std::int64_t first = reg->begin_batch(new_batch());
    const std::int64_t second = reg->begin_batch(new_batch());

    struct Case {
        const char* name;
        std::int64_t batch;
        std::vector<ClaimedCode> block;
        std::vector<std::size_t> refused;
    };
    // Hashes with the top bit set land in negative bigints and must come back whole.
    const Case cases[] = {
        {"new codes", first, {{1, 1}, {2, 2}, {0xFFFFFFFFFFFFFFFFu, 3}}, {}},
        {"all registered already, even by this batch", first, {{2, 4}, {1, 5}}, {0, 1}},
        {"another batch's codes", second, {{10, 1}, {0xFFFFFFFFFFFFFFFFu, 2}, {11, 3}}, {1}},
        {"repeated within the block", second, {{20, 4}, {20, 5}, {21, 6}, {20, 7}}, {1, 3}},
        {"empty block", second, {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reg->claim(c.batch, c.block), c.refused) << c.name;
    }
    EXPECT_EQ(count(db.url(), "SELECT count(*) FROM codes"), 7);
    const auto top = reg->look_up(0xFFFFFFFFFFFFFFFFu);
    ASSERT_TRUE(top.has_value());
    EXPECT_EQ(top->batch, first);
    EXPECT_EQ(top->line, 3);
    const auto twenty = reg->look_up(20);
    ASSERT_TRUE(twenty.has_value());
    EXPECT_EQ(twenty->line, 4);
    EXPECT_FALSE(reg->look_up(3).has_value());
}

TEST(PostgresStore, ChecksCountOnceEachAndKeepTheFirstCheckAndLogEveryCheck) {
    MARVANEL_NEED_POSTGRES();
    TestDatabase db;
    auto reg = open_or_make_register(db.url(), key_path());
    const std::int64_t live = reg->begin_batch(new_batch());
    const std::int64_t held = reg->begin_batch(new_batch());
    const std::int64_t pulled = reg->begin_batch(new_batch());
    reg->claim(live, std::vector<ClaimedCode>{{100, 1}});
    reg->claim(held, std::vector<ClaimedCode>{{200, 1}});
    reg->claim(pulled, std::vector<ClaimedCode>{{300, 1}});
    ASSERT_TRUE(reg->set_state(held, BatchState::Suspended));
    ASSERT_TRUE(reg->set_state(pulled, BatchState::Recalled));
    EXPECT_FALSE(reg->set_state(pulled + 100, BatchState::Recalled));

    using S = CheckResult::Status;
    struct Case {
        CodeHash hash;
        std::string at;
        S status;
        std::int64_t checks;
        std::string first;
        std::int64_t batch;
    };
    const Case cases[] = {
        {100, "2026-12-13T07:00:00+08:00", S::Genuine, 1, "2026-12-13T07:00:00+08:00", live},
        {100, "2026-12-13T07:05:00+08:00", S::Genuine, 2, "2026-12-13T07:00:00+08:00", live},
        {999, "2026-12-13T07:06:00+08:00", S::Unknown, 0, "", 0},
        {200, "2026-12-13T07:07:00+08:00", S::Suspended, 1, "2026-12-13T07:07:00+08:00", held},
        {300, "2026-12-13T07:08:00+08:00", S::Recalled, 1, "2026-12-13T07:08:00+08:00", pulled},
        {100, "2026-12-13T07:09:00+08:00", S::Genuine, 3, "2026-12-13T07:00:00+08:00", live},
    };
    for (const Case& c : cases) {
        const CheckResult result = reg->count_check(c.hash, request(c.at));
        EXPECT_EQ(result.status, c.status) << c.hash << " at " << c.at;
        EXPECT_EQ(result.checks, c.checks) << c.hash << " at " << c.at;
        EXPECT_EQ(result.first_checked_at, c.first) << c.hash << " at " << c.at;
        EXPECT_EQ(result.batch, c.batch) << c.hash << " at " << c.at;
    }
    const auto seen = reg->look_up(100);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->checks, 3);
    EXPECT_EQ(seen->first_checked_at, "2026-12-13T07:00:00+08:00");
    EXPECT_EQ(reg->look_up(200)->state, BatchState::Suspended);

    pg::Connection direct(db.url());
    const pg::Result log = direct.exec(
        "SELECT result, client_network, user_agent FROM check_log ORDER BY id");
    const char* results[] = {"genuine", "genuine", "unknown", "suspended", "recalled", "genuine"};
    ASSERT_EQ(log.rows(), 6);
    for (int r = 0; r < log.rows(); ++r) {
        EXPECT_EQ(log.text(r, 0), results[r]) << "log line " << r;
        EXPECT_EQ(log.text(r, 1), "192.0.2.0/24");
        EXPECT_EQ(log.text(r, 2), "UA/1");
    }
    const pg::Result place =
        direct.exec("SELECT first_checked_network, last_checked_at FROM codes WHERE hash = 100");
    EXPECT_EQ(place.text(0, 0), "192.0.2.0/24");
    EXPECT_EQ(place.text(0, 1), "2026-12-13T07:09:00+08:00");
}

TEST(PostgresStore, ChecksFromManyConnectionsAtOnceAreAllCounted) {
    MARVANEL_NEED_POSTGRES();
    TestDatabase db;
    {
        auto reg = open_or_make_register(db.url(), key_path());
        const std::int64_t batch = reg->begin_batch(new_batch());
        reg->claim(batch, std::vector<ClaimedCode>{{7, 1}, {8, 2}});
    }
    constexpr int workers = 6;
    constexpr int per_worker = 150;
    std::atomic<std::int64_t> highest{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            auto reg = open_or_make_register(db.url(), key_path());
            for (int i = 0; i < per_worker; ++i) {
                const CheckResult r = reg->count_check(7 + (i % 2), request("t" + std::to_string(w)));
                std::int64_t seen = highest.load();
                while (r.checks > seen && !highest.compare_exchange_weak(seen, r.checks)) {
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    auto reg = open_or_make_register(db.url(), key_path());
    EXPECT_EQ(reg->look_up(7)->checks + reg->look_up(8)->checks, workers * per_worker);
    EXPECT_EQ(highest.load(), workers * per_worker / 2);
    EXPECT_EQ(count(db.url(), "SELECT count(*) FROM check_log"), workers * per_worker);
}

TEST(PostgresStore, TwoWritersClaimingOneCodeSpaceNeverShareACode) {
    MARVANEL_NEED_POSTGRES();
    TestDatabase db;
    open_or_make_register(db.url(), key_path());
    constexpr int writers = 3;
    constexpr int blocks = 20;
    constexpr std::uint64_t space = 3000;  // small, so the writers collide often
    std::vector<std::int64_t> taken(writers, 0);
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&, w] {
            auto reg = open_or_make_register(db.url(), key_path());
            const std::int64_t batch = reg->begin_batch(new_batch());
            std::uint64_t next = static_cast<std::uint64_t>(w) * 7919;
            for (int b = 0; b < blocks; ++b) {
                std::vector<ClaimedCode> block;
                for (int i = 0; i < 100; ++i) {
                    next = (next * 6364136223846793005u + 1442695040888963407u);
                    block.push_back({(next >> 33) % space, static_cast<std::int64_t>(b * 100 + i)});
                }
                taken[w] += static_cast<std::int64_t>(block.size() - reg->claim(batch, block).size());
            }
            reg->finish_batch(batch, Outcome::Complete, taken[w], "2026-12-13T08:00:00+08:00");
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(count(db.url(), "SELECT count(*) FROM codes"), taken[0] + taken[1] + taken[2]);
    EXPECT_LE(count(db.url(), "SELECT count(*) FROM codes"), static_cast<std::int64_t>(space));
    auto reg = open_or_make_register(db.url(), key_path());
    EXPECT_EQ(reg->codes_for_layout("layout-a"), taken[0] + taken[1] + taken[2]);
    EXPECT_EQ(reg->codes_for_layout("layout-b"), 0);
}

TEST(PostgresStore, BatchesKeepTheirTextsAndOutcomesAndLostProgramsAreMarkedInterrupted) {
    MARVANEL_NEED_POSTGRES();
    TestDatabase db;
    NewBatch odd = new_batch("layout-'quoted'");
    odd.layout = "Prefix='); DROP TABLE codes; --\n前缀=防伪";
    odd.file_path = "/srv/labels/key 'x'.txt";
    auto reg = open_or_make_register(db.url(), key_path());
    const std::int64_t done = reg->begin_batch(odd);
    reg->claim(done, std::vector<ClaimedCode>{{1, 1}, {2, 2}});
    reg->finish_batch(done, Outcome::Stopped, 2, "2026-12-13T06:30:00+08:00");
    const std::int64_t live = reg->begin_batch(new_batch());

    std::int64_t lost = 0;
    {
        auto gone = open_or_make_register(db.url(), key_path());
        lost = gone->begin_batch(new_batch());
        gone->claim(lost, std::vector<ClaimedCode>{{5, 1}, {6, 2}, {7, 3}});
    }  // its program ends without finishing the batch

    auto other = open_or_make_register(db.url(), key_path());
    // The server lets go of a closed connection's locks when its backend has ended, a moment
    // after the close: until then the batch's program still counts as running.
    std::vector<std::int64_t> recovered = other->recover_dead_batches();
    for (int k = 0; k < 100 && recovered.empty(); ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        recovered = other->recover_dead_batches();
    }
    EXPECT_EQ(recovered, std::vector<std::int64_t>{lost});
    const std::vector<Batch> all = other->batches();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].number, done);
    EXPECT_EQ(all[0].layout, odd.layout);
    EXPECT_EQ(all[0].file_path, odd.file_path);
    EXPECT_EQ(all[0].outcome, Outcome::Stopped);
    EXPECT_EQ(all[0].lines, 2);
    EXPECT_EQ(all[0].ended_at, "2026-12-13T06:30:00+08:00");
    EXPECT_EQ(all[0].host, "printer-1");
    EXPECT_EQ(all[1].number, live);
    EXPECT_EQ(all[1].outcome, Outcome::Running) << "its program still runs";
    EXPECT_EQ(all[1].ended_at, "");
    EXPECT_EQ(all[2].number, lost);
    EXPECT_EQ(all[2].outcome, Outcome::Interrupted);
    EXPECT_EQ(all[2].lines, 3);
    EXPECT_FALSE(all[2].ended_at.empty());
    EXPECT_EQ(other->codes_for_layout("layout-'quoted'"), 2);
    EXPECT_EQ(count(db.url(), "SELECT count(*) FROM codes"), 5);
}

// The highest number claimed under a prefix, over running and finished batches alike.
TEST(PostgresStore, TheLastSequenceNumberIsTheHighestClaimedForItsPrefix) {
    MARVANEL_NEED_POSTGRES();
    TestDatabase db;
    auto reg = open_or_make_register(db.url(), key_path());
    const auto numbered = [](const char* prefix, std::int64_t start) {
        NewBatch batch = new_batch();
        batch.sequence_prefix = prefix;
        batch.sequence_start = start;
        return batch;
    };
    const std::int64_t high = reg->begin_batch(numbered("ok", 2000));
    reg->claim(high, std::vector<ClaimedCode>{{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}});
    reg->finish_batch(high, Outcome::Complete, 5, "2026-12-13T06:30:00+08:00");
    const std::int64_t later = reg->begin_batch(numbered("ok", 999));  // still running
    reg->claim(later, std::vector<ClaimedCode>{{6, 1}, {7, 2}});
    const std::int64_t chinese = reg->begin_batch(numbered("批", 10));
    reg->claim(chinese, std::vector<ClaimedCode>{{8, 1}});
    reg->begin_batch(new_batch());  // no sequence numbers

    EXPECT_EQ(reg->last_sequence_number("ok"), 2005);
    EXPECT_EQ(reg->last_sequence_number("批"), 11);
    EXPECT_EQ(reg->last_sequence_number("OK"), std::nullopt);
    EXPECT_EQ(reg->last_sequence_number(""), std::nullopt);
}

TEST(PostgresStore, BatchFactsAreKeptWithTheBatchAndReplacedWhole) {
    MARVANEL_NEED_POSTGRES();
    TestDatabase db;
    auto reg = open_or_make_register(db.url(), key_path());
    NewBatch batch = new_batch();
    batch.facts = {"绿茶 500g", "2026-12-01", "first, \"trial\" run"};
    const std::int64_t number = reg->begin_batch(batch);
    EXPECT_EQ(reg->batches()[0].facts.product, "绿茶 500g");
    EXPECT_EQ(reg->batches()[0].facts.made_on, "2026-12-01");
    EXPECT_EQ(reg->batches()[0].facts.note, "first, \"trial\" run");
    EXPECT_TRUE(reg->set_facts(number, {"红茶", "2026-12-02", ""}));
    EXPECT_FALSE(reg->set_facts(number + 1, {"x", "", ""}));
    const Batch changed = open_or_make_register(db.url(), key_path())->batches()[0];
    EXPECT_EQ(changed.facts.product, "红茶");
    EXPECT_EQ(changed.facts.note, "");
}

TEST(PostgresStore, AMissingOrWrongKeyOrANewerSchemaIsRefusedHavingWrittenNothing) {
    MARVANEL_NEED_POSTGRES();
    TestDatabase db;
    testing::TempDir dir;
    {
        auto reg = open_or_make_register(db.url(), key_path());
        reg->claim(reg->begin_batch(new_batch()), std::vector<ClaimedCode>{{1, 1}});
        EXPECT_EQ(reg->code_key().check_value(), read_key_file(key_path())->check_value());
        EXPECT_EQ(reg->location().find("postgresql://"), 0u) << reg->location();
    }
    create_key_file(dir / "other.key");
    struct Case {
        const char* name;
        std::string key_path;
        const char* says;
    };
    const Case cases[] = {
        {"another register's key", dir / "other.key", "not this register's key"},
        {"no key file", dir / "missing.key", "missing"},
        {"no key file named", "", "--register-key"},
    };
    for (const Case& c : cases) {
        try {
            open_or_make_register(db.url(), c.key_path);
            ADD_FAILURE() << c.name << ": opened";
        } catch (const RegisterError& error) {
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos)
                << c.name << ": " << error.what();
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.key")) << "no key is made for a register";
    EXPECT_NO_THROW(open_or_make_register(db.url(), key_path()));
    EXPECT_EQ(count(db.url(), "SELECT max(version) FROM schema_version"),
              pg::latest_schema_version());
    EXPECT_EQ(count(db.url(), "SELECT count(*) FROM schema_version"), 1);
    EXPECT_EQ(count(db.url(), "SELECT count(*) FROM codes"), 1);
    EXPECT_EQ(count(db.url(), "SELECT count(*) FROM batches"), 1);

    pg::Connection direct(db.url());
    direct.exec("UPDATE schema_version SET version = version + 1");
    try {
        open_or_make_register(db.url(), key_path());
        FAIL() << "a newer schema was opened";
    } catch (const RegisterError& error) {
        EXPECT_NE(std::string(error.what()).find("newer"), std::string::npos) << error.what();
    }
}

TEST(PostgresStore, ANewRegisterMakesItsKeyFileOwnerOnly) {
    MARVANEL_NEED_POSTGRES();
    TestDatabase db;
    testing::TempDir dir;
    auto reg = open_or_make_register(db.url(), dir / "new.key");
    struct stat info {};
    ASSERT_EQ(stat((dir / "new.key").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(reg->code_key().check_value(), read_key_file(dir / "new.key")->check_value());
    const std::string stored = [&] {
        pg::Connection direct(db.url());
        return std::string(
            direct.exec("SELECT value FROM register_facts WHERE name = 'key_check'").text(0, 0));
    }();
    EXPECT_EQ(stored, reg->code_key().check_value());
    EXPECT_EQ(testing::read_file(dir / "new.key").find(stored), std::string::npos)
        << "the database keeps a check of the key, never the key";
}

TEST(PostgresStore, AVersionOneRegisterIsMigratedWithItsBatchesAndCodes) {
    MARVANEL_NEED_POSTGRES();
    TestDatabase db;
    {
        std::ifstream file(MARVANEL_SOURCE_DIR "/registry/sql/postgres_v1.sql");
        const std::string v1((std::istreambuf_iterator<char>(file)), {});
        ASSERT_FALSE(v1.empty());
        pg::Connection direct(db.url());
        direct.exec(v1.c_str());
        direct.exec("CREATE TABLE schema_version (version integer NOT NULL)");
        direct.exec("INSERT INTO schema_version VALUES (1)");
        direct.exec("INSERT INTO register_facts VALUES ('key_check', $1)",
                    {read_key_file(key_path()).value_or(create_key_file(key_path())).check_value()});
        direct.exec("INSERT INTO batches (started_at, ended_at, mode, layout, layout_key, quantity,"
                    " lines, outcome, file_path, host) VALUES ('2026-01-01T00:00:00+08:00',"
                    " '2026-01-01T00:01:00+08:00', 'exact', 'L', 'layout-a', 2, 2, 'complete',"
                    " '/tmp/k.txt', 'h')");
        direct.exec("INSERT INTO codes (hash, batch, line) VALUES (41, 1, 1), (42, 1, 2)");
    }
    auto reg = open_or_make_register(db.url(), key_path());
    EXPECT_EQ(count(db.url(), "SELECT max(version) FROM schema_version"),
              pg::latest_schema_version());
    EXPECT_EQ(count(db.url(),
                    "SELECT count(*) FROM information_schema.columns"
                    " WHERE table_name = 'batches' AND column_name = 'owner'"),
              0);
    EXPECT_EQ(reg->codes_for_layout("layout-a"), 2);
    ASSERT_EQ(reg->batches().size(), 1u);
    EXPECT_EQ(reg->batches()[0].outcome, Outcome::Complete);
    EXPECT_EQ(reg->batches()[0].facts.made_on, "") << "an old batch has no facts";
    const CheckResult first = reg->count_check(42, request("2026-12-13T09:00:00+08:00"));
    EXPECT_EQ(first.status, CheckResult::Status::Genuine);
    EXPECT_EQ(first.checks, 1);
    const std::int64_t next = reg->begin_batch(new_batch());
    EXPECT_EQ(next, 2) << "numbering goes on after the migrated batches";
    EXPECT_EQ(reg->claim(next, std::vector<ClaimedCode>{{41, 1}, {43, 2}}),
              std::vector<std::size_t>{0});
}

TEST(PostgresStore, ALostConnectionIsMadeAgainAtTheNextStatement) {
    MARVANEL_NEED_POSTGRES();
    TestDatabase db;
    auto reg = open_or_make_register(db.url(), key_path());
    reg->claim(reg->begin_batch(new_batch()), std::vector<ClaimedCode>{{5, 1}});
    EXPECT_EQ(reg->count_check(5, request("t1")).checks, 1);
    {
        pg::Connection admin(db.url());
        const pg::Result ended = admin.exec(
            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
            " WHERE datname = current_database() AND pid <> pg_backend_pid()");
        ASSERT_EQ(ended.rows(), 1);
    }
    // The statement that meets the broken connection fails and counts nothing; the next one
    // connects again, with its prepared statements, and counts.
    std::int64_t checks = 0;
    for (int attempt = 0; attempt < 2 && checks == 0; ++attempt) {
        try {
            checks = reg->count_check(5, request("t2")).checks;
        } catch (const RegisterError&) {
        }
    }
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(reg->look_up(5)->checks, 2);
}

// The gap between a batch's row and its lock: a writer waits for its lock right after making
// the row (another session holds it here), and an opener meanwhile must not see the batch at
// all, as it would take a running batch nobody holds for the batch of a dead run.
TEST(PostgresStore, AnOpenerInTheBatchStartGapNeverSeesABatchWithoutItsOwner) {
    MARVANEL_NEED_POSTGRES();
    TestDatabase db;
    open_or_make_register(db.url(), key_path());
    pg::Connection holder(db.url());
    holder.exec("SELECT pg_advisory_lock(1296128590, 1)");  // the lock batch 1 will take

    std::atomic<bool> begun{false};
    std::atomic<bool> finish{false};
    std::thread writer([&] {
        auto reg = open_or_make_register(db.url(), key_path());
        const std::int64_t batch = reg->begin_batch(new_batch());
        begun = true;
        while (!finish) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        reg->finish_batch(batch, Outcome::Complete, 0, "2026-12-13T06:01:00+08:00");
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (count(db.url(),
                 "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory'"
                 " AND NOT granted") == 0 &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(begun.load());
    {
        auto opener = open_or_make_register(db.url(), key_path());
        EXPECT_TRUE(opener->batches().empty())
            << "a running batch is seen before its owner holds it";
        EXPECT_TRUE(opener->recover_dead_batches().empty());
    }
    holder.exec("SELECT pg_advisory_unlock(1296128590, 1)");
    while (!begun) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    {
        auto opener = open_or_make_register(db.url(), key_path());
        EXPECT_TRUE(opener->recover_dead_batches().empty()) << "a living batch was marked";
        ASSERT_EQ(opener->batches().size(), 1u);
        EXPECT_EQ(opener->batches()[0].outcome, Outcome::Running);
    }
    finish = true;
    writer.join();
    EXPECT_EQ(open_or_make_register(db.url(), key_path())->batches()[0].outcome, Outcome::Complete);
}

// The URL of the private cluster's database `url` for another role.
std::string url_as(const std::string& url, const std::string& role) {
    const std::size_t user = url.find("://") + 3;
    return url.substr(0, user) + role + ":pw-" + role + url.substr(url.find('@', user));
}

// A role that may change rows but not make tables: how a checking service should connect.
// A current register needs no more, to serve and to run alike; a role that may only read
// is told apart before it serves, and its check fails as denied.
TEST(PostgresStore, ARoleWithoutTheRightToMakeTablesServesAndRuns) {
    MARVANEL_NEED_POSTGRES();
    TestDatabase db;
    {
        auto reg = open_or_make_register(db.url(), key_path());
        reg->claim(reg->begin_batch(new_batch()), std::vector<ClaimedCode>{{5, 1}});
    }
    const std::string suffix = std::to_string(std::random_device()());
    const std::string rows = "rows_" + suffix;
    const std::string reads = "reads_" + suffix;
    {
        pg::Connection admin(db.url());
        for (const std::string& role : {rows, reads}) {
            admin.exec(("CREATE ROLE " + role + " LOGIN PASSWORD 'pw-" + role + "'").c_str());
        }
        admin.exec("REVOKE CREATE ON SCHEMA public FROM PUBLIC");
        admin.exec(
            ("GRANT SELECT, INSERT, UPDATE ON ALL TABLES IN SCHEMA public TO " + rows).c_str());
        admin.exec(("GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO " + rows).c_str());
        admin.exec(("GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + reads).c_str());
    }
    pg::Connection as_rows(url_as(db.url(), rows));
    try {
        as_rows.exec("CREATE TABLE made_here (a integer)");
        FAIL() << "the role may make tables";
    } catch (const RegisterError& error) {
        EXPECT_EQ(error.kind(), RegisterError::Kind::Denied) << error.what();
    }

    auto service = open_existing_register(url_as(db.url(), rows), key_path());
    EXPECT_TRUE(service->writable());
    EXPECT_EQ(service->count_check(5, request("t1")).status, CheckResult::Status::Genuine);
    // Reports and the console's accounts need no more; forgetting old checks needs DELETE.
    EXPECT_GT(service->add_report({.at = "t1", .code_hash = 5, .batch = 1, .line = 1,
                                   .network = "192.0.2.0/24", .place = "p", .city = "c",
                                   .contact = "", .note = ""}),
              0);
    EXPECT_EQ(service->account_password_hash("nobody"), std::nullopt);
    try {
        service->forget_checks_before("t2");
        FAIL() << "a role without DELETE forgot checks";
    } catch (const RegisterError& error) {
        EXPECT_EQ(error.kind(), RegisterError::Kind::Denied) << error.what();
    }
    pg::Connection(db.url()).exec(("GRANT DELETE ON check_log TO " + rows).c_str());
    EXPECT_EQ(service->forget_checks_before("t2"), 1);
    auto run = open_or_make_register(url_as(db.url(), rows), key_path());
    const std::int64_t batch = run->begin_batch(new_batch());
    EXPECT_EQ(run->claim(batch, std::vector<ClaimedCode>{{5, 1}, {6, 2}}),
              std::vector<std::size_t>{0});
    run->finish_batch(batch, Outcome::Complete, 1, "2026-12-13T06:01:00+08:00");

    auto reader = open_existing_register(url_as(db.url(), reads), key_path());
    EXPECT_FALSE(reader->writable());
    EXPECT_EQ(reader->look_up(6)->batch, batch);
    try {
        reader->count_check(5, request("t2"));
        FAIL() << "a role that may only read counted a check";
    } catch (const RegisterError& error) {
        EXPECT_EQ(error.kind(), RegisterError::Kind::Denied) << error.what();
    }
    EXPECT_EQ(service->look_up(5)->checks, 1);
}

TEST(PostgresStore, ErrorsNameTheServerButNeverThePassword) {
    const std::string url = "postgresql://marvanel:s3cret-pw@127.0.0.1:1/codes?connect_timeout=2";
    try {
        open_or_make_register(url, key_path());
        FAIL() << "connected to a closed port";
    } catch (const RegisterError& error) {
        const std::string text = error.what();
        EXPECT_EQ(text.find("s3cret-pw"), std::string::npos) << text;
        EXPECT_NE(text.find("127.0.0.1:1/codes"), std::string::npos) << text;
    }
    struct Case {
        const char* location;
        bool url;
    };
    const Case cases[] = {{"postgresql://h/db", true}, {"postgres://h/db", true},
                          {"codes.db", false},         {"/srv/postgresql://x", false},
                          {"", false}};
    for (const Case& c : cases) EXPECT_EQ(pg::is_postgres_url(c.location), c.url) << c.location;
}

TEST(PostgresStore, AServicesUrlGetsCheckLimitsUnlessItSetsThemItself) {
    struct Case {
        const char* url;
        const char* expected;
    };
    const Case cases[] = {
        {"postgresql://u@h/db",
         "postgresql://u@h/db?connect_timeout=2&options=-c%20statement_timeout%3D2000"},
        {"postgresql://u@h/db?sslmode=require",
         "postgresql://u@h/db?sslmode=require&connect_timeout=2&options=-c%20statement_timeout%3D2000"},
        {"postgresql://u@h/db?connect_timeout=9",
         "postgresql://u@h/db?connect_timeout=9&options=-c%20statement_timeout%3D2000"},
        {"postgresql://u@h/db?sslmode=disable&options=-c%20statement_timeout%3D500",
         "postgresql://u@h/db?sslmode=disable&options=-c%20statement_timeout%3D500&connect_timeout=2"},
    };
    for (const Case& c : cases) EXPECT_EQ(pg::with_check_limits(c.url, 2000), c.expected) << c.url;
}

}  // namespace
}  // namespace marvanel::registry
