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
#include <tuple>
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

// A check as the previous version logged it: with the client's full address.
struct OldCheck {
    std::string at;
    std::string address;
    std::string result;
    CodeHash hash;
    // Builds one row for the older check_log, which still has a client_address column. The hash is
    // cast to a signed 64-bit integer, so a hash with its top bit set is written as a negative
    // number, the way both stores keep hashes. The user agent is always 'UA/1'.
    std::string sql() const {
        return "INSERT INTO check_log (at, client_address, user_agent, result, code_hash) "
               "VALUES ('" + at + "', '" + address + "', 'UA/1', '" + result + "', " +
               std::to_string(static_cast<std::int64_t>(hash)) + ")";
    }
};

// Code 100's count and first place as the previous version kept them, in `table`.
std::string old_code_checks_sql(const std::string& table) {
    const std::string values = "checks = 4, first_checked_at = '2026-12-01T08:00:00+08:00', "
                               "last_checked_at = '2026-12-01T08:03:00+08:00', "
                               "first_checked_from = '192.0.2.7'";
    if (table == "codes") return "UPDATE codes SET " + values + " WHERE hash = 100";
    return "INSERT INTO code_checks VALUES (100, 4, '2026-12-01T08:00:00+08:00', "
           "'2026-12-01T08:03:00+08:00', '192.0.2.7')";
}

// A register file in a folder of the test's own.
struct SqliteBackend {
    // A file store needs no server, so every SQLite case runs.
    static void need_server() {}
    TempDir dir;
    std::string location() const { return dir / "codes.db"; }
    // A file path has no password to hide, so error messages are searched for the path itself.
    std::string shown() const { return location(); }
    std::string key_path() const { return dir / "register.key"; }
    // Runs SQL on the file as another program would, stored constraints ignored.
    void tamper(const std::string& sql) const {
        // The file is opened without SQLITE_OPEN_CREATE, so tampering needs a register the test
        // has already made.
        Database db(location(), SQLITE_OPEN_READWRITE);
        db.exec("PRAGMA ignore_check_constraints = ON; " + sql);
    }
    void set_schema_version(int version) const {
        // The file keeps its schema version in SQLite's user_version, so changing it is plain
        // tampering.
        tamper("PRAGMA user_version = " + std::to_string(version));
    }
    // Every byte the register keeps, its key aside, after its connections are closed.
    std::string everything_stored() const {
        std::string all;
        // Every entry in the folder is read, so the checks file and any -wal or -shm companions
        // are searched as well as codes.db.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            if (entry.path().filename() != "register.key") all += read_file(entry.path().string());
        }
        return all;
    }
    // The register as the previous version left it: the codes file is current, the checks
    // file has its first tables, whose log holds full client addresses.
    void make_previous_version(const std::string& key_check,
                               const std::vector<OldCheck>& log) const {
        // The checks file and its -wal and -shm companions are removed so the older schema starts
        // from nothing. std::filesystem::remove returns false, and does not throw, for a file that
        // is not there.
        const std::string checks = dir / "checks.db";
        for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(checks + end);
        Database db(checks, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        db.exec("PRAGMA journal_mode = WAL");
        // The first checks schema is read from the source tree, so the test builds the exact
        // tables the older version made.
        db.exec(read_file(std::string(MARVANEL_SOURCE_DIR) + "/registry/sql/sqlite_checks_v1.sql"));
        // This stores the check value of the key the test's writer made, so opening with the
        // test's key file is not refused as another register's key.
        db.exec("INSERT INTO register_facts VALUES ('key_check', '" + key_check + "')");
        db.exec(old_code_checks_sql("code_checks"));
        for (const OldCheck& c : log) db.exec(c.sql());
        db.exec("PRAGMA user_version = 1");
    }
    // What a refused open must leave as it was: the folder's files and the file's bytes.
    std::string snapshot() const {
        std::string all;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            // The snapshot is each file's name followed by its bytes, so a file that is created,
            // removed or changed alters the string.
            all += entry.path().filename().string() + "=" + read_file(entry.path().string()) + ";";
        }
        return all;
    }
};

// A database of its own on the private cluster, with a key file of its own.
struct PostgresBackend {
    static void need_server() { MARVANEL_NEED_POSTGRES(); }
    // The test database is made only when a Postgres URL is set, so without one db stays null.
    // SetUp calls need_server before any test body can reach location(), which dereferences db.
    std::unique_ptr<testing::TestDatabase> db =
        testing::postgres_url().empty() ? nullptr : std::make_unique<testing::TestDatabase>();
    TempDir dir;
    std::string location() const { return db->url(); }
    // Errors name the database without its password, so this is the text the tests search messages
    // for.
    std::string shown() const { return pg::url_without_password(location()); }
    std::string key_path() const { return dir / "register.key"; }
    void tamper(const std::string& sql) const {
        pg::Connection direct(location());
        // The state and outcome CHECK constraints on batches are dropped first, so values like
        // 'paused' or 'mislaid' can be stored. IF EXISTS lets tamper run again after they are
        // gone, and the drop lasts for the rest of the test.
        direct.exec("ALTER TABLE batches DROP CONSTRAINT IF EXISTS batches_state_check");
        direct.exec("ALTER TABLE batches DROP CONSTRAINT IF EXISTS batches_outcome_check");
        direct.exec(sql.c_str());
    }
    void set_schema_version(int version) const {
        // Postgres keeps its version in the single row of schema_version.
        tamper("UPDATE schema_version SET version = " + std::to_string(version));
    }
    // Every row of every table, as text.
    std::string everything_stored() const {
        pg::Connection direct(location());
        const pg::Result tables = direct.exec(
            "SELECT table_name FROM information_schema.tables WHERE table_schema = 'public'");
        std::string all;
        for (int t = 0; t < tables.rows(); ++t) {
            const std::string table(tables.text(t, 0));
            // Each table's rows are cast to text and joined with newlines. string_agg over an
            // empty table gives NULL, so coalesce turns that into an empty string that can be
            // appended.
            all += std::string(
                direct.exec(("SELECT coalesce(string_agg(t::text, E'\\n'), '') FROM " + table + " t")
                                .c_str())
                    .text(0, 0));
        }
        return all;
    }
    // The register as the previous version left it (schema 4), its log holding full client
    // addresses; batch 1 holds codes 100 and 200.
    void make_previous_version(const std::string& key_check,
                               const std::vector<OldCheck>& log) const {
        pg::Connection direct(location());
        // Dropping and recreating the public schema removes everything the test's writer made. The
        // four migration scripts are then replayed in order to reach schema 4.
        direct.exec("DROP SCHEMA public CASCADE; CREATE SCHEMA public");
        for (int step = 1; step <= 4; ++step) {
            direct.exec(read_file(std::string(MARVANEL_SOURCE_DIR) + "/registry/sql/postgres_v" +
                                  std::to_string(step) + ".sql")
                            .c_str());
        }
        // The version table is created and filled by hand here, with 4 as the older version a
        // reader must refuse.
        direct.exec("CREATE TABLE schema_version (version integer NOT NULL);"
                    "INSERT INTO schema_version VALUES (4)");
        direct.exec(("INSERT INTO register_facts VALUES ('key_check', '" + key_check + "')").c_str());
        // Batch 1 with codes 100 and 200 repeats what the test's writer claimed before this call.
        // The older rows therefore match the same batch and lines the test later expects.
        direct.exec(
            "INSERT INTO batches (number, started_at, mode, layout, layout_key, quantity, "
            "file_path, host, outcome) VALUES (1, 't', 'secure', 'l', 'layout-a', 2, 'f', 'h', "
            "'complete');"
            "INSERT INTO codes (hash, batch, line) VALUES (100, 1, 1), (200, 1, 2)");
        direct.exec(old_code_checks_sql("codes").c_str());
        for (const OldCheck& c : log) direct.exec(c.sql().c_str());
    }
    std::string snapshot() const {
        pg::Connection direct(location());
        const pg::Result tables = direct.exec(
            "SELECT string_agg(table_name, ',' ORDER BY table_name) FROM information_schema.tables"
            " WHERE table_schema = 'public'");
        std::string all = std::string(tables.text(0, 0)) + ";";
        // Counts and states are read only when batches exists, because a refused open on an empty
        // database must leave no tables. Querying batches there would fail.
        if (pg::Connection(location())
                .exec("SELECT to_regclass('batches') IS NOT NULL")
                .text(0, 0) == "t") {
            const pg::Result rows = direct.exec(
                "SELECT (SELECT count(*) FROM batches) || ',' || (SELECT count(*) FROM codes)"
                " || ',' || (SELECT string_agg(outcome || state, ',') FROM batches)");
            all += std::string(rows.text(0, 0));
        }
        // The key lives outside the database, so its bytes are part of the snapshot, or "-" when
        // absent. A refused open must neither create nor change it.
        return all + ";" + (std::filesystem::exists(key_path()) ? read_file(key_path()) : "-");
    }
};

template <typename Backend>
class RegisterConformance : public ::testing::Test {
  protected:
    void SetUp() override { Backend::need_server(); }

    // Each call opens a new Register object on the same location and key file, so one test can
    // hold several writers and readers on one register. The writer opens with open_register and
    // the reader with open_existing_register.
    std::unique_ptr<Register> writer() const {
        return open_register(store.location(), store.key_path());
    }
    std::unique_ptr<Register> reader() const {
        return open_existing_register(store.location(), store.key_path());
    }

    Backend store;
};

struct BackendNames {
    template <typename Backend>
    static std::string GetName(int) {
        // The name becomes the suffix of each typed test, so results show which store failed.
        return std::is_same_v<Backend, SqliteBackend> ? "Sqlite" : "Postgres";
    }
};

using Backends = ::testing::Types<SqliteBackend, PostgresBackend>;
TYPED_TEST_SUITE(RegisterConformance, Backends, BackendNames);

// A batch defaults to this machine's host name and to not owning its file. The recovery test
// relies on both: it passes owns_file true for one file only, and that run is on the same machine.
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
    // Every check from this helper comes from the same network.
    return CheckRequest{.at = std::move(at), .client_network = "192.0.2.0/24", .user_agent = "UA/1"};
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
    // Batch numbers grow with each begin_batch.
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
    // claim returns the refused indexes in block order, and an empty block refuses nothing.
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
    // Precedence makes this 1000 + (k*7919 % 2000). 7919 shares no factor with 2000, so k maps to
    // 2000 distinct hashes from 1000 to 2999 in shuffled order. For example, k = 1 gives 2919.
    // None of these hashes was claimed earlier.
    for (std::uint64_t k = 0; k < 2000; ++k) twice.push_back({1000 + k * 7919 % 2000, 5000});
    for (std::size_t k = 0; k < 2000; ++k) {
        // The repeat is appended with line k, and the first copy's line becomes 3000 + k. The
        // first occurrence therefore always has the higher line, and exactly indexes 2000 to 3999
        // must be refused.
        twice.push_back({twice[k].hash, static_cast<std::int64_t>(k)});
        twice[k].line = static_cast<std::int64_t>(3000 + k);
        repeats.push_back(2000 + k);
    }
    EXPECT_EQ(reg->claim(second, twice), repeats);
    // Every 97th code is sampled to confirm it kept its first copy's line (3000 + k).
    for (std::size_t k = 0; k < 2000; k += 97) {
        EXPECT_EQ(reg->look_up(twice[k].hash)->line, twice[k].line) << k;
    }
    reg->finish_batch(first, Outcome::Complete, 3, "2026-12-13T06:00:01+08:00");
    // 2007 is the first batch's 3 codes, plus 10, 11, 20 and 21 from the second, plus the 2000
    // codes just claimed. Both batches use layout-a, and the unfinished second batch still counts.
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
    // Traced in order: two checks of 100 while active count 1 and then 2. Suspending still counts
    // a third. Unknown 999 counts nothing and reports batch 0. Recalling the batch makes 200's
    // first check Recalled with count 1.
    const Case cases[] = {
        {BatchState::Active, 100, S::Genuine, 1},      {BatchState::Active, 100, S::Genuine, 2},
        {BatchState::Suspended, 100, S::Suspended, 3}, {BatchState::Active, 999, S::Unknown, 0},
        {BatchState::Recalled, 200, S::Recalled, 1},
    };
    int minute = 0;
    for (const Case& c : cases) {
        // set_state applies to the whole batch, so the state at each check is whatever the
        // previous set_state left.
        ASSERT_TRUE(reg->set_state(batch, c.state));
        // The minute is a single digit, so this timestamp stays well formed for at most ten cases.
        const std::string at = "2026-12-13T07:0" + std::to_string(minute++) + ":00+08:00";
        const CheckResult result = reg->count_check(c.hash, request(at));
        EXPECT_EQ(result.status, c.status) << c.hash << " at " << at;
        EXPECT_EQ(result.checks, c.checks) << c.hash << " at " << at;
        // Only a code the register knows reports its batch; an unknown code reports 0.
        EXPECT_EQ(result.batch, c.checks > 0 ? batch : 0) << c.hash << " at " << at;
    }
    const auto seen = reg->look_up(100);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->checks, 3) << "a look-up counts no check";
    // The first check's time is kept even after later checks change the count.
    EXPECT_EQ(seen->first_checked_at, "2026-12-13T07:00:00+08:00");
    EXPECT_EQ(seen->state, BatchState::Recalled);
    EXPECT_EQ(reg->look_up(200)->first_checked_at, "2026-12-13T07:04:00+08:00");
    // A batch number that does not exist is refused by returning false, not by throwing.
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
    // Each way of reading the batch must fail as Corrupt, with a message naming the stored value.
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
    // With the state restored, a bad outcome alone must still make batches() fail.
    this->store.tamper("UPDATE batches SET state = 'active', outcome = 'mislaid'" + which);
    const auto error = refusal([&] { reg->batches(); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), Kind::Corrupt);
    this->store.tamper("UPDATE batches SET outcome = 'complete'" + which);
    // After the outcome is restored, look_up works again, and a count of 0 shows that the refused
    // count_check above counted nothing.
    EXPECT_EQ(reg->look_up(100)->checks, 0) << "the failed check counted";
}

// A run killed mid-batch: opening mends nothing; a writer's recovery marks the batch
// interrupted by one rule in both stores: its own file on this machine is cut back to whole
// lines and counted, any other keeps the codes it claimed. A living run is left alone.
TYPED_TEST(RegisterConformance, DeadRunsAreMendedOnlyByAWritersRecoveryByOneRule) {
    const TempDir files;
    // Each file ends in a partial line, "CC" and "BB", so cutting back to whole lines can be seen.
    // The files use CRLF line endings.
    write_file(files / "own.txt", "AAA\r\nBBB\r\nCC");
    write_file(files / "shared.txt", "other\r\nAAA\r\nBB");
    this->writer();  // made first, so the dead run and this test share one key
    // The child opens its own writer, claims three codes in each of two batches, and ends without
    // finishing either. Only the first batch owns its file.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto reg = this->writer();
        reg->claim(reg->begin_batch(new_batch(files / "own.txt", true)),
                   std::vector<ClaimedCode>{{1, 1}, {2, 2}, {3, 3}});
        reg->claim(reg->begin_batch(new_batch(files / "shared.txt")),
                   std::vector<ClaimedCode>{{4, 1}, {5, 2}, {6, 3}});
        // _exit skips destructors and atexit handlers in the child, so its register is never
        // closed normally and gtest does not report from the forked copy.
        _exit(0);  // no finish: as if killed
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    auto living = this->writer();
    // A living writer's running batch must not be taken for a dead one.
    const std::int64_t live = living->begin_batch(new_batch());

    auto reader = this->reader();
    // Opening a reader mends nothing, so all three batches are still running.
    for (const Batch& b : reader->batches()) EXPECT_EQ(b.outcome, Outcome::Running) << b.number;
    EXPECT_EQ(read_file(files / "own.txt"), "AAA\r\nBBB\r\nCC") << "opening cut a file";

    // A server notices a dead program's connection a moment after it ends.
    auto reg = this->writer();
    std::set<std::int64_t> marked;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The loop polls for up to ten seconds, every 50 ms, collecting batch numbers across calls,
    // because a server may take a moment to notice that the child's connection has gone.
    while (marked.size() < 2 && std::chrono::steady_clock::now() < until) {
        for (const std::int64_t n : reg->recover_dead_batches()) marked.insert(n);
        if (marked.size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The numbers 1 and 2 assume the register started empty, so the child's batches are the first
    // two.
    EXPECT_EQ(marked, (std::set<std::int64_t>{1, 2}));
    EXPECT_TRUE(reg->recover_dead_batches().empty()) << "mended twice";
    const std::vector<Batch> batches = reg->batches();
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].outcome, Outcome::Interrupted);
    // Of own.txt, "AAA" and "BBB" are whole lines; "CC" is cut, leaving 2 lines.
    EXPECT_EQ(batches[0].lines, 2) << "its own file's whole lines";
    EXPECT_FALSE(batches[0].ended_at.empty());
    EXPECT_EQ(read_file(files / "own.txt"), "AAA\r\nBBB\r\n");
    EXPECT_EQ(batches[1].outcome, Outcome::Interrupted);
    // The shared file is left untouched, and its batch counts the three codes it claimed.
    EXPECT_EQ(batches[1].lines, 3) << "a shared file is not its to count: the codes it claimed";
    EXPECT_EQ(read_file(files / "shared.txt"), "other\r\nAAA\r\nBB");
    EXPECT_EQ(batches[2].number, live);
    EXPECT_EQ(batches[2].outcome, Outcome::Running);
    EXPECT_TRUE(reg->look_up(3).has_value()) << "a dead run's claimed codes stay registered";
    // 6 is the two dead batches' three codes each; the living batch claimed none.
    EXPECT_EQ(reg->codes_for_layout("layout-a"), 6);
}

// Each way a register cannot be read: refused with its kind and a message naming it, and
// neither the register nor its key is touched.
TYPED_TEST(RegisterConformance, AnUnusableRegisterIsRefusedByKindHavingWrittenNothing) {
    struct Case {
        const char* name;
        // When false, nothing is opened before spoiling, so no register exists at all.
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
             // Read permission for others is added to the key file; the expected message names
             // chmod 600.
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
        // Each case gets a fresh store, so spoils do not add up. The register is opened with
        // open_register directly because fresh is not this->store.
        TypeParam fresh;
        if (c.made) {
            auto reg = open_register(fresh.location(), fresh.key_path());
            reg->claim(reg->begin_batch(new_batch()), std::vector<ClaimedCode>{{1, 1}});
        }
        c.spoil(fresh);
        // The snapshot is taken after spoiling and before the open attempt, so it compares only
        // what the refused open might write.
        const std::string before = fresh.snapshot();
        const auto error =
            refusal([&] { open_existing_register(fresh.location(), fresh.key_path()); });
        ASSERT_TRUE(error.has_value()) << "opened";
        EXPECT_EQ(error->kind(), c.kind) << error->what();
        EXPECT_NE(std::string(error->what()).find(c.says), std::string::npos) << error->what();
        const std::string text = error->what();
        // The message must name the register as shown, without a password, or the key file's path.
        EXPECT_TRUE(text.find(fresh.shown()) != std::string::npos ||
                    text.find(fresh.key_path()) != std::string::npos)
            << text;
        EXPECT_EQ(fresh.snapshot(), before);
    }
}

// The check log behind the console's lists: networks N1..N4 check batch A's codes 100..103
// (lines 1..4) and batch B's code 200 (line 7) over three days; G1, G2 and G3 check unknown
// codes: G1 21 in one hour, G2 20 in one hour, G3 21 split over two hours.
struct CheckFixture {
    // These are the two batch numbers the fixture begins, A and then B.
    std::int64_t a = 0;
    std::int64_t b = 0;
};

// Traced: 100 gets 3 checks from three networks on day one. 101 gets 6 and 102 gets 3, all from N1
// on day two at nine. 103 gets 5, alternating N1 and N2, on day three. 200 gets 1 check. The
// unknown codes make 21 + 20 + 11 + 10 = 62 checks on day two. Batch A has 17 checks in all.
CheckFixture check_fixture(Register& reg) {
    CheckFixture f;
    f.a = reg.begin_batch(new_batch());
    reg.claim(f.a, std::vector<ClaimedCode>{{100, 1}, {101, 2}, {102, 3}, {103, 4}});
    f.b = reg.begin_batch(new_batch());
    reg.claim(f.b, std::vector<ClaimedCode>{{200, 7}});
    const auto check = [&reg](CodeHash hash, const std::string& network, const std::string& day,
                              const std::string& hour, int minute) {
        // Minutes below ten are zero-padded, so every timestamp sorts as text.
        const std::string at = day + "T" + hour + ":" + (minute < 10 ? "0" : "") +
                               std::to_string(minute) + ":00+08:00";
        reg.count_check(hash, {.at = at, .client_network = network, .user_agent = "UA/1"});
    };
    const std::string n1 = "192.0.2.0/24", n2 = "198.51.100.0/24", n3 = "2001:db8:1::/48";
    int m = 0;
    for (const std::string& n : {n1, n2, n3}) check(100, n, "2026-12-01", "09", m++);
    for (int k = 0; k < 6; ++k) check(101, n1, "2026-12-02", "09", k);
    for (int k = 0; k < 3; ++k) check(102, n1, "2026-12-02", "09", 10 + k);
    for (int k = 0; k < 5; ++k) check(103, k % 2 == 0 ? n1 : n2, "2026-12-03", "09", k);
    check(200, "203.0.113.0/24", "2026-12-03", "12", 0);
    for (int k = 0; k < 21; ++k) check(5000 + k, "10.1.0.0/24", "2026-12-02", "10", k);
    for (int k = 0; k < 20; ++k) check(6000 + k, "10.2.0.0/24", "2026-12-02", "11", k);
    // G3's 21 codes are split 11 in the ten o'clock hour and 10 in the eleven o'clock hour, so
    // neither hour alone exceeds any limit used here.
    for (int k = 0; k < 11; ++k) check(7000 + k, "10.3.0.0/24", "2026-12-02", "10", 49 + k);
    for (int k = 0; k < 10; ++k) check(7100 + k, "10.3.0.0/24", "2026-12-02", "11", k);
    return f;
}

using Copy = std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::string,
                        std::string>;
// Each result is reduced to a tuple, so whole lists can be compared in order with EXPECT_EQ.
std::vector<Copy> copies_of(const std::vector<CopiedCode>& copies) {
    std::vector<Copy> all;
    for (const CopiedCode& c : copies) {
        all.emplace_back(c.batch, c.line, c.checks, c.networks, c.first_checked_at,
                         c.last_checked_at);
    }
    return all;
}

using Guess = std::tuple<std::string, std::string, std::int64_t>;
std::vector<Guess> guesses_of(const std::vector<GuessingClient>& clients) {
    std::vector<Guess> all;
    for (const GuessingClient& c : clients) all.emplace_back(c.network, c.hour, c.unknown_checks);
    return all;
}

using Day = std::tuple<std::string, std::int64_t, std::int64_t>;
std::vector<Day> days_of(const std::vector<DayChecks>& days) {
    std::vector<Day> all;
    for (const DayChecks& d : days) all.emplace_back(d.day, d.batch, d.checks);
    return all;
}

// A copied label is one code checked from many networks or many times; three checks from
// one network are a buyer checking again. Guessing is many unknown codes from one network
// within one hour.
TYPED_TEST(RegisterConformance, TheConsolesListsFindCopiesAndGuessesByTheirLimits) {
    auto reg = this->writer();
    const CheckFixture f = check_fixture(*reg);
    const std::string d1 = "2026-12-01T09:0", d2 = "2026-12-02T09:", d3 = "2026-12-03T09:0";
    const std::string end = ":00+08:00";
    struct Case {
        const char* name;
        SuspicionLimits limits;
        std::vector<Copy> copies;
        std::vector<Guess> guesses;
    };
    // Code 101 (6 checks, 1 network) and code 100 (3 checks, 3 networks) must be listed under the
    // defaults, while 103 (5 checks, 2 networks) and 102 must not. The expected order puts the
    // most checks first. The looser limits list nothing: 100 has fewer than 4 networks, 101 does
    // not exceed 6 checks, and G1's 21 does not exceed 21.
    const Case cases[] = {
        {"the defaults",
         {},
         {{f.a, 2, 6, 1, d2 + "00" + end, d2 + "05" + end},
          {f.a, 1, 3, 3, d1 + "0" + end, d1 + "2" + end}},
         {{"10.1.0.0/24", "2026-12-02T10", 21}}},
        {"stricter",
         {.min_networks = 2, .max_checks = 4, .unknown_per_hour = 19},
         {{f.a, 2, 6, 1, d2 + "00" + end, d2 + "05" + end},
          {f.a, 4, 5, 2, d3 + "0" + end, d3 + "4" + end},
          {f.a, 1, 3, 3, d1 + "0" + end, d1 + "2" + end}},
         {{"10.2.0.0/24", "2026-12-02T11", 20}, {"10.1.0.0/24", "2026-12-02T10", 21}}},
        {"looser", {.min_networks = 4, .max_checks = 6, .unknown_per_hour = 21}, {}, {}},
    };
    auto reader = this->reader();
    for (const Case& c : cases) {
        EXPECT_EQ(copies_of(reader->copied_codes(c.limits)), c.copies) << c.name;
        EXPECT_EQ(guesses_of(reader->guessing_clients(c.limits)), c.guesses) << c.name;
    }
    // Counting starts on 2 December, so day one's 3 checks are left out. Unknown codes fall under
    // batch 0: 62 on day two. Batch A has 6 + 3 on day two and 5 on day three.
    EXPECT_EQ(days_of(reader->checks_per_day("2026-12-02")),
              (std::vector<Day>{{"2026-12-02", 0, 62},
                                {"2026-12-02", f.a, 9},
                                {"2026-12-03", f.a, 5},
                                {"2026-12-03", f.b, 1}}));
    const std::vector<BatchChecks> batches = reader->batch_checks();
    ASSERT_EQ(batches.size(), 2u);
    // Batch A's 17 checks span from 100's first check on day one to 103's last on day three.
    EXPECT_EQ(std::make_tuple(batches[0].batch, batches[0].checks, batches[0].first_checked_at,
                              batches[0].last_checked_at),
              std::make_tuple(f.a, std::int64_t{17}, d1 + "0" + end, d3 + "4" + end));
    EXPECT_EQ(batches[1].batch, f.b);
    EXPECT_EQ(batches[1].checks, 1);
}

// Forgetting old checks shortens the lists but not a code's count, which buyers see.
TYPED_TEST(RegisterConformance, ForgettingOldChecksKeepsEachCodesCount) {
    auto reg = this->writer();
    const CheckFixture f = check_fixture(*reg);
    auto reader = this->reader();
    // The 12 forgotten checks are day one's 3 and day two's 9 at nine; the unknown checks, at ten
    // and eleven, stay.
    EXPECT_EQ(reader->forget_checks_before("2026-12-02T10:00:00+08:00"), 12)
        << "the first day's 3 and the second day's 9 before ten";
    EXPECT_EQ(reader->forget_checks_before("2026-12-02T10:00:00+08:00"), 0);
    EXPECT_EQ(days_of(reader->checks_per_day("2026-12-01")),
              (std::vector<Day>{{"2026-12-02", 0, 62}, {"2026-12-03", f.a, 5}, {"2026-12-03", f.b, 1}}));
    // Once the log for 100 and 101 is gone, nothing is listed: 103's 5 checks from 2 networks stay
    // under the defaults.
    EXPECT_TRUE(reader->copied_codes({}).empty());
    EXPECT_EQ(reader->look_up(100)->checks, 3);
    EXPECT_EQ(reader->look_up(101)->checks, 6);
    // The 68 left are 62 unknown checks, batch A's 5 on day three and batch B's 1.
    EXPECT_EQ(reader->forget_checks_before("2027-01-01T00:00:00+08:00"), 68);
    EXPECT_TRUE(reader->checks_per_day("2026-01-01").empty());
}

// A report names its code only by the keyed hash: nothing the register keeps holds the
// code's text. A service, which opens the register as a reader, stores them.
TYPED_TEST(RegisterConformance, ReportsAreKeptWithTheCodesHashOnly) {
    const std::string code = "MV7Q2K9X4P8R";
    {
        auto reg = this->writer();
        const std::int64_t batch = reg->begin_batch(new_batch());
        reg->claim(batch, std::vector<ClaimedCode>{{reg->code_key().hash(code), 5}});
        auto service = this->reader();
        const CodeHash hash = service->code_key().hash(code);
        const Report first{.at = "2026-12-13T09:00:00+08:00", .code_hash = hash, .batch = batch,
                           .line = 5, .network = "192.0.2.0/24", .place = "某某超市",
                           .city = "杭州", .contact = "", .note = "包装印刷模糊"};
        Report second = first;
        second.at = "2026-12-13T09:05:00+08:00";
        second.code_hash = service->code_key().hash("NOT-ISSUED-1");
        second.batch = 0;
        second.line = 0;
        second.contact = "138 0000 0000";
        const std::int64_t n1 = service->add_report(first);
        const std::int64_t n2 = service->add_report(second);
        EXPECT_GT(n2, n1);
        // Reports that a reader adds are read back through the writer's own connection.
        const std::vector<Report> kept = reg->reports();
        ASSERT_EQ(kept.size(), 2u);
        EXPECT_EQ(kept[0].number, n2) << "newest first";
        EXPECT_EQ(kept[0].code_hash, second.code_hash);
        EXPECT_EQ(kept[0].contact, "138 0000 0000");
        EXPECT_EQ(kept[1].number, n1);
        EXPECT_EQ(std::tie(kept[1].at, kept[1].code_hash, kept[1].batch, kept[1].line,
                           kept[1].network, kept[1].place, kept[1].city, kept[1].contact,
                           kept[1].note),
                  std::tie(first.at, first.code_hash, first.batch, first.line, first.network,
                           first.place, first.city, first.contact, first.note));
    }
    // Both connections are closed at the end of the block before everything stored is read.
    // Finding the first report's note proves the reports' text is in what is searched, so the
    // code's absence means something.
    const std::string stored = this->store.everything_stored();
    EXPECT_NE(stored.find("包装印刷模糊"), std::string::npos) << "the reports are not where looked";
    EXPECT_EQ(stored.find(code), std::string::npos);
    EXPECT_EQ(stored.find("NOT-ISSUED-1"), std::string::npos);
}

TYPED_TEST(RegisterConformance, AccountsAreAddedOnceAndRemovedByName) {
    // A writer is opened first so the register exists, because the reader only opens one that is
    // already there.
    this->writer();
    auto reg = this->reader();
    struct Step {
        const char* name;
        std::function<bool(Register&)> act;
        bool done;
    };
    // Names are unique and case-sensitive: adding a name twice or removing an unknown name returns
    // false, and "Alice" can be added after "alice" is removed.
    const Step steps[] = {
        {"add alice", [](Register& r) { return r.add_account("alice", "$argon2id$a1"); }, true},
        {"add alice again", [](Register& r) { return r.add_account("alice", "$argon2id$a2"); },
         false},
        {"add 王五", [](Register& r) { return r.add_account("王五", "$argon2id$w1"); }, true},
        {"remove carol", [](Register& r) { return r.remove_account("carol"); }, false},
        {"remove alice", [](Register& r) { return r.remove_account("alice"); }, true},
        {"remove alice again", [](Register& r) { return r.remove_account("alice"); }, false},
        {"add Alice", [](Register& r) { return r.add_account("Alice", "$argon2id$A1"); }, true},
    };
    for (const Step& s : steps) EXPECT_EQ(s.act(*reg), s.done) << s.name;
    // A separate reader sees the stored accounts, so the changes were written to the register and
    // not kept in the first object.
    auto other = this->reader();
    EXPECT_EQ(other->account_password_hash("alice"), std::nullopt);
    EXPECT_EQ(other->account_password_hash("Alice"), "$argon2id$A1");
    EXPECT_EQ(other->account_password_hash("王五"), "$argon2id$w1");
}

// The previous version logged each client's full address: bringing the register up to date
// keeps only the networks, and the lists count them as networks.
TYPED_TEST(RegisterConformance, StoredClientAddressesBecomeTheirNetworks) {
    std::string key_check;
    {
        auto reg = this->writer();
        const std::int64_t batch = reg->begin_batch(new_batch());
        reg->claim(batch, std::vector<ClaimedCode>{{100, 1}, {200, 2}});
        key_check = reg->code_key().check_value();
    }
    const std::string day = "2026-12-01T08:0";
    const std::string end = ":00+08:00";
    // The old addresses cover IPv4, IPv6, IPv4-mapped IPv6 and text that is not an address at all.
    this->store.make_previous_version(
        key_check, {{day + "0" + end, "192.0.2.7", "genuine", 100},
                    {day + "1" + end, "198.51.100.9", "genuine", 100},
                    {day + "2" + end, "2001:db8:1:2::5", "genuine", 100},
                    {day + "3" + end, "::ffff:203.0.113.5", "genuine", 100},
                    {day + "4" + end, "192.0.2.8", "unknown", 999},
                    {day + "5" + end, "not an address", "unknown", 998}});
    // Before any writer has brought the register up to date, a reader must refuse it as an older
    // Version.
    const auto refused = refusal([&] { this->reader(); });
    ASSERT_TRUE(refused.has_value()) << "a reader opened an older register";
    EXPECT_EQ(refused->kind(), Kind::Version) << refused->what();
    {
        auto reg = this->writer();
        EXPECT_EQ(copies_of(reg->copied_codes({})),
                  (std::vector<Copy>{{1, 1, 4, 4, day + "0" + end, day + "3" + end}}));
        // With a limit of 0, each unknown check is listed. Text that is not an address becomes an
        // empty network rather than being dropped.
        EXPECT_EQ(guesses_of(reg->guessing_clients({.unknown_per_hour = 0})),
                  (std::vector<Guess>{{"", "2026-12-01T08", 1},
                                      {"192.0.2.0/24", "2026-12-01T08", 1}}));
        EXPECT_EQ(reg->look_up(100)->checks, 4);
        // The stored count of 4 is kept through the upgrade, so the next check makes it 5.
        EXPECT_EQ(reg->count_check(100, request("2026-12-01T09:00:00+08:00")).checks, 5);
        // Once the writer has upgraded the register, a reader opens it, and it sees the new count.
        EXPECT_EQ(this->reader()->batch_checks().at(0).checks, 5);
    }
    const std::string stored = this->store.everything_stored();
    for (const char* network : {"192.0.2.0/24", "2001:db8:1::/48", "203.0.113.0/24"}) {
        EXPECT_NE(stored.find(network), std::string::npos) << network;
    }
    for (const char* address : {"192.0.2.7", "198.51.100.9", "2001:db8:1:2::5", "203.0.113.5",
                                "192.0.2.8", "not an address"}) {
        EXPECT_EQ(stored.find(address), std::string::npos) << address;
    }
}

}  // namespace
}  // namespace marvanel::registry
