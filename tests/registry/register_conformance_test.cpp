// SPDX-License-Identifier: MIT
// Every behaviour of a register, the same for the embedded file and the shared server: both
// stores run each test through the Register interface. The store-specific parts are only
// how a register is named and how a test spoils one behind its back.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/process_identity.h"
#include "registry/key_file.h"
#include "registry/open_register.h"
#include "registry/postgres_connection.h"
#include "registry/sqlite_db.h"
#include "tests/support/postgres.h"
#include "tests/support/temp_dir.h"

namespace marvanel::registry {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;
using Kind = RegisterError::Kind;

// A register file in a folder of the test's own.
struct SqliteBackend {
    static void need_server() {}
    TempDir dir;
    std::string location() const { return dir / "codes.db"; }
    std::string shown() const { return location(); }
    std::string key_path() const { return dir / "register.key"; }
    // Runs SQL on the file as another program would, stored constraints ignored.
    void tamper(const std::string& sql) const {
        Database db(location(), SQLITE_OPEN_READWRITE);
        db.exec("PRAGMA ignore_check_constraints = ON; " + sql);
    }
    void set_schema_version(int version) const {
        tamper("PRAGMA user_version = " + std::to_string(version));
    }
    // What a refused open must leave as it was: the folder's files and the file's bytes.
    std::string snapshot() const {
        std::string all;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            all += entry.path().filename().string() + "=" + read_file(entry.path().string()) + ";";
        }
        return all;
    }
};

// A database of its own on the private cluster, with a key file of its own.
struct PostgresBackend {
    static void need_server() { MARVANEL_NEED_POSTGRES(); }
    std::unique_ptr<testing::TestDatabase> db =
        testing::postgres_url().empty() ? nullptr : std::make_unique<testing::TestDatabase>();
    TempDir dir;
    std::string location() const { return db->url(); }
    std::string shown() const { return pg::url_without_password(location()); }
    std::string key_path() const { return dir / "register.key"; }
    void tamper(const std::string& sql) const {
        pg::Connection direct(location());
        direct.exec("ALTER TABLE batches DROP CONSTRAINT IF EXISTS batches_state_check");
        direct.exec("ALTER TABLE batches DROP CONSTRAINT IF EXISTS batches_outcome_check");
        direct.exec(sql.c_str());
    }
    void set_schema_version(int version) const {
        tamper("UPDATE schema_version SET version = " + std::to_string(version));
    }
    std::string snapshot() const {
        pg::Connection direct(location());
        const pg::Result tables = direct.exec(
            "SELECT string_agg(table_name, ',' ORDER BY table_name) FROM information_schema.tables"
            " WHERE table_schema = 'public'");
        std::string all = std::string(tables.text(0, 0)) + ";";
        if (pg::Connection(location())
                .exec("SELECT to_regclass('batches') IS NOT NULL")
                .text(0, 0) == "t") {
            const pg::Result rows = direct.exec(
                "SELECT (SELECT count(*) FROM batches) || ',' || (SELECT count(*) FROM codes)"
                " || ',' || (SELECT string_agg(outcome || state, ',') FROM batches)");
            all += std::string(rows.text(0, 0));
        }
        return all + ";" + (std::filesystem::exists(key_path()) ? read_file(key_path()) : "-");
    }
};

template <typename Backend>
class RegisterConformance : public ::testing::Test {
  protected:
    void SetUp() override { Backend::need_server(); }

    std::unique_ptr<Register> writer() const {
        return open_or_make_register(store.location(), store.key_path());
    }
    std::unique_ptr<Register> reader() const {
        return open_existing_register(store.location(), store.key_path());
    }

    Backend store;
};

struct BackendNames {
    template <typename Backend>
    static std::string GetName(int) {
        return std::is_same_v<Backend, SqliteBackend> ? "Sqlite" : "Postgres";
    }
};

using Backends = ::testing::Types<SqliteBackend, PostgresBackend>;
TYPED_TEST_SUITE(RegisterConformance, Backends, BackendNames);

NewBatch new_batch(std::string file = "/tmp/none.txt", bool owns_file = false) {
    return NewBatch{.started_at = "2026-12-13T06:00:00+08:00",
                    .mode = "secure",
                    .layout = "zones: 1 of 10 digits",
                    .layout_key = "layout-a",
                    .quantity = 100,
                    .file_path = std::move(file),
                    .host = platform::host_name(),
                    .owns_file = owns_file};
}

CheckRequest request(std::string at) {
    return CheckRequest{.at = std::move(at), .client_address = "192.0.2.7", .user_agent = "UA/1"};
}

// The kind and text of what `open` throws; fails the test when it throws nothing.
std::optional<RegisterError> refusal(const std::function<void()>& open) {
    try {
        open();
    } catch (const RegisterError& error) {
        return error;
    }
    return std::nullopt;
}

TYPED_TEST(RegisterConformance, ClaimsEachCodeOnceAndKeepsTheFirstOfARepeat) {
    auto reg = this->writer();
    const std::int64_t first = reg->begin_batch(new_batch());
    const std::int64_t second = reg->begin_batch(new_batch());
    EXPECT_GT(second, first);
    struct Case {
        const char* name;
        std::int64_t batch;
        std::vector<ClaimedCode> block;
        std::vector<std::size_t> refused;
    };
    // Hashes with the top bit set are negative integers in both stores and must come back
    // whole. The repeated 20 has its first line the highest, so "first" is the block's order.
    const Case cases[] = {
        {"new codes", first, {{1, 1}, {2, 2}, {0xFFFFFFFFFFFFFFFFu, 3}}, {}},
        {"registered already, even by this batch", first, {{2, 4}, {1, 5}}, {0, 1}},
        {"another batch's codes", second, {{10, 1}, {0xFFFFFFFFFFFFFFFFu, 2}, {11, 3}}, {1}},
        {"repeated within the block", second, {{20, 9}, {20, 5}, {21, 6}, {20, 7}}, {1, 3}},
        {"empty block", second, {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(reg->claim(c.batch, c.block), c.refused) << c.name;

    struct Found {
        CodeHash hash;
        std::int64_t batch;
        std::int64_t line;
    };
    for (const Found f : {Found{0xFFFFFFFFFFFFFFFFu, first, 3}, Found{20, second, 9},
                          Found{2, first, 2}, Found{11, second, 3}}) {
        const auto found = reg->look_up(f.hash);
        ASSERT_TRUE(found.has_value()) << f.hash;
        EXPECT_EQ(found->batch, f.batch) << f.hash;
        EXPECT_EQ(found->line, f.line) << f.hash;
    }
    EXPECT_FALSE(reg->look_up(3).has_value());

    // A large block where every code comes twice, the repeat with the lower line: a sort that
    // does not keep the block's order for equal codes would register some repeats instead.
    std::vector<ClaimedCode> twice;
    std::vector<std::size_t> repeats;
    for (std::uint64_t k = 0; k < 2000; ++k) twice.push_back({1000 + k * 7919 % 2000, 5000});
    for (std::size_t k = 0; k < 2000; ++k) {
        twice.push_back({twice[k].hash, static_cast<std::int64_t>(k)});
        twice[k].line = static_cast<std::int64_t>(3000 + k);
        repeats.push_back(2000 + k);
    }
    EXPECT_EQ(reg->claim(second, twice), repeats);
    for (std::size_t k = 0; k < 2000; k += 97) {
        EXPECT_EQ(reg->look_up(twice[k].hash)->line, twice[k].line) << k;
    }
    reg->finish_batch(first, Outcome::Complete, 3, "2026-12-13T06:00:01+08:00");
    EXPECT_EQ(reg->codes_for_layout("layout-a"), 2007);
    EXPECT_EQ(reg->codes_for_layout("layout-b"), 0);
    // What one connection claimed, a reader sees.
    EXPECT_EQ(this->reader()->look_up(21)->line, 6);
}

TYPED_TEST(RegisterConformance, ChecksCountByStateAndALookUpCountsNone) {
    auto reg = this->writer();
    const std::int64_t batch = reg->begin_batch(new_batch());
    reg->claim(batch, std::vector<ClaimedCode>{{100, 1}, {200, 2}});
    using S = CheckResult::Status;
    struct Case {
        BatchState state;
        CodeHash hash;
        S status;
        std::int64_t checks;
    };
    const Case cases[] = {
        {BatchState::Active, 100, S::Genuine, 1},      {BatchState::Active, 100, S::Genuine, 2},
        {BatchState::Suspended, 100, S::Suspended, 3}, {BatchState::Active, 999, S::Unknown, 0},
        {BatchState::Recalled, 200, S::Recalled, 1},
    };
    int minute = 0;
    for (const Case& c : cases) {
        ASSERT_TRUE(reg->set_state(batch, c.state));
        const std::string at = "2026-12-13T07:0" + std::to_string(minute++) + ":00+08:00";
        const CheckResult result = reg->count_check(c.hash, request(at));
        EXPECT_EQ(result.status, c.status) << c.hash << " at " << at;
        EXPECT_EQ(result.checks, c.checks) << c.hash << " at " << at;
        EXPECT_EQ(result.batch, c.checks > 0 ? batch : 0) << c.hash << " at " << at;
    }
    const auto seen = reg->look_up(100);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->checks, 3) << "a look-up counts no check";
    EXPECT_EQ(seen->first_checked_at, "2026-12-13T07:00:00+08:00");
    EXPECT_EQ(seen->state, BatchState::Recalled);
    EXPECT_EQ(reg->look_up(200)->first_checked_at, "2026-12-13T07:04:00+08:00");
    EXPECT_FALSE(reg->set_state(batch + 100, BatchState::Recalled));
}

// A state or outcome the program never writes is not read as a guess: every reading of it
// fails as a corrupt register, and a check fails having counted nothing.
TYPED_TEST(RegisterConformance, AnUnknownStoredStateOrOutcomeIsACorruptRegister) {
    std::int64_t batch = 0;
    {
        auto reg = this->writer();
        batch = reg->begin_batch(new_batch());
        reg->claim(batch, std::vector<ClaimedCode>{{100, 1}});
        reg->finish_batch(batch, Outcome::Complete, 1, "2026-12-13T06:00:01+08:00");
    }
    const std::string which = " WHERE number = " + std::to_string(batch);
    this->store.tamper("UPDATE batches SET state = 'paused'" + which);
    auto reg = this->reader();
    const std::function<void()> readings[] = {
        [&] { reg->look_up(100); },
        [&] { reg->count_check(100, request("2026-12-13T07:00:00+08:00")); },
        [&] { reg->batches(); },
    };
    for (const auto& read : readings) {
        const auto error = refusal(read);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), Kind::Corrupt) << error->what();
        EXPECT_NE(std::string(error->what()).find("paused"), std::string::npos) << error->what();
    }
    this->store.tamper("UPDATE batches SET state = 'active', outcome = 'mislaid'" + which);
    const auto error = refusal([&] { reg->batches(); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), Kind::Corrupt);
    this->store.tamper("UPDATE batches SET outcome = 'complete'" + which);
    EXPECT_EQ(reg->look_up(100)->checks, 0) << "the failed check counted";
}

// A run killed mid-batch: opening mends nothing; a writer's recovery marks the batch
// interrupted by one rule in both stores: its own file on this machine is cut back to whole
// lines and counted, any other keeps the codes it claimed. A living run is left alone.
TYPED_TEST(RegisterConformance, DeadRunsAreMendedOnlyByAWritersRecoveryByOneRule) {
    const TempDir files;
    write_file(files / "own.txt", "AAA\r\nBBB\r\nCC");
    write_file(files / "shared.txt", "other\r\nAAA\r\nBB");
    this->writer();  // made first, so the dead run and this test share one key
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto reg = this->writer();
        reg->claim(reg->begin_batch(new_batch(files / "own.txt", true)),
                   std::vector<ClaimedCode>{{1, 1}, {2, 2}, {3, 3}});
        reg->claim(reg->begin_batch(new_batch(files / "shared.txt")),
                   std::vector<ClaimedCode>{{4, 1}, {5, 2}, {6, 3}});
        _exit(0);  // no finish: as if killed
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    auto living = this->writer();
    const std::int64_t live = living->begin_batch(new_batch());

    auto reader = this->reader();
    for (const Batch& b : reader->batches()) EXPECT_EQ(b.outcome, Outcome::Running) << b.number;
    EXPECT_EQ(read_file(files / "own.txt"), "AAA\r\nBBB\r\nCC") << "opening cut a file";

    // A server notices a dead program's connection a moment after it ends.
    auto reg = this->writer();
    std::set<std::int64_t> marked;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (marked.size() < 2 && std::chrono::steady_clock::now() < until) {
        for (const std::int64_t n : reg->recover_dead_batches()) marked.insert(n);
        if (marked.size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(marked, (std::set<std::int64_t>{1, 2}));
    EXPECT_TRUE(reg->recover_dead_batches().empty()) << "mended twice";
    const std::vector<Batch> batches = reg->batches();
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].outcome, Outcome::Interrupted);
    EXPECT_EQ(batches[0].lines, 2) << "its own file's whole lines";
    EXPECT_FALSE(batches[0].ended_at.empty());
    EXPECT_EQ(read_file(files / "own.txt"), "AAA\r\nBBB\r\n");
    EXPECT_EQ(batches[1].outcome, Outcome::Interrupted);
    EXPECT_EQ(batches[1].lines, 3) << "a shared file is not its to count: the codes it claimed";
    EXPECT_EQ(read_file(files / "shared.txt"), "other\r\nAAA\r\nBB");
    EXPECT_EQ(batches[2].number, live);
    EXPECT_EQ(batches[2].outcome, Outcome::Running);
    EXPECT_TRUE(reg->look_up(3).has_value()) << "a dead run's claimed codes stay registered";
    EXPECT_EQ(reg->codes_for_layout("layout-a"), 6);
}

// Each way a register cannot be read: refused with its kind and a message naming it, and
// neither the register nor its key is touched.
TYPED_TEST(RegisterConformance, AnUnusableRegisterIsRefusedByKindHavingWrittenNothing) {
    struct Case {
        const char* name;
        bool made;  // a register with a batch is there before it is spoiled
        std::function<void(const TypeParam&)> spoil;
        Kind kind;
        const char* says;
    };
    const Case cases[] = {
        {"no register", false, [](const TypeParam&) {}, Kind::Absent, "register init"},
        {"key missing", true, [](const TypeParam& s) { std::filesystem::remove(s.key_path()); },
         Kind::Key, "is missing"},
        {"another key", true,
         [](const TypeParam& s) { write_file(s.key_path(), CodeKey::generate().hex() + "\n"); },
         Kind::Key, "not this register's key"},
        {"key open to others", true,
         [](const TypeParam& s) {
             std::filesystem::permissions(s.key_path(), std::filesystem::perms::others_read,
                                          std::filesystem::perm_options::add);
         },
         Kind::Key, "chmod 600"},
        {"newer schema", true, [](const TypeParam& s) { s.set_schema_version(99); }, Kind::Version,
         "newer version"},
        {"older schema", true, [](const TypeParam& s) { s.set_schema_version(1); }, Kind::Version,
         "register init"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TypeParam fresh;
        if (c.made) {
            auto reg = open_or_make_register(fresh.location(), fresh.key_path());
            reg->claim(reg->begin_batch(new_batch()), std::vector<ClaimedCode>{{1, 1}});
        }
        c.spoil(fresh);
        const std::string before = fresh.snapshot();
        const auto error =
            refusal([&] { open_existing_register(fresh.location(), fresh.key_path()); });
        ASSERT_TRUE(error.has_value()) << "opened";
        EXPECT_EQ(error->kind(), c.kind) << error->what();
        EXPECT_NE(std::string(error->what()).find(c.says), std::string::npos) << error->what();
        const std::string text = error->what();
        EXPECT_TRUE(text.find(fresh.shown()) != std::string::npos ||
                    text.find(fresh.key_path()) != std::string::npos)
            << text;
        EXPECT_EQ(fresh.snapshot(), before);
    }
}

}  // namespace
}  // namespace marvanel::registry
