// SPDX-License-Identifier: MIT
#include "registry/sqlite_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process_identity.h"
#include "registry/key_file.h"
#include "registry/open_register.h"
#include "registry/sqlite_console_sql.h"
#include "registry/sqlite_db.h"
#include "tests/support/temp_dir.h"

namespace marvanel::registry {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Each batch gets the same start time, mode, layout text, quantity and host. Only the layout key,
// which codes_for_layout counts by, and the file path, which dead-batch recovery reads and may
// cut, differ between tests.
NewBatch new_batch(std::string layout_key = "layout-a", std::string file = "/tmp/none.txt") {
    return NewBatch{.started_at = "2026-12-13T06:00:00+08:00",
                    .mode = "secure",
                    .layout = "zones: 1 of 10 digits",
                    .layout_key = std::move(layout_key),
                    .quantity = 100,
                    .file_path = std::move(file),
                    .host = "test-host"};
}

// Claims the codes as lines 1.. of the batch; returns the texts that were already there.
std::vector<std::string> claim_texts(Register& reg, std::int64_t batch,
                                     const std::vector<std::string>& texts) {
    // Each text is hashed with the register's own key and given line k+1. claim answers with
    // indices of codes already taken, which are mapped back to texts. For example, with AAA and
    // BBB already claimed, {"DDD", "BBB", "EEE", "DDD", "AAA"} gives indices 1, 3 and 4, so the
    // result is BBB, DDD, AAA.
    std::vector<ClaimedCode> codes;
    for (std::size_t k = 0; k < texts.size(); ++k) {
        codes.push_back({reg.code_key().hash(texts[k]), static_cast<std::int64_t>(k + 1)});
    }
    std::vector<std::string> taken;
    for (const std::size_t k : reg.claim(batch, codes)) taken.push_back(texts[k]);
    return taken;
}

// The range is half-open: (0, 3) gives CODE-0-QX7, CODE-1-QX7 and CODE-2-QX7. The shared "CODE-"
// prefix lets a test search the file for any fragment of a code text.
std::vector<std::string> numbered_codes(int from, int to) {
    std::vector<std::string> codes;
    for (int n = from; n < to; ++n) codes.push_back("CODE-" + std::to_string(n) + "-QX7");
    return codes;
}

// The main file, its write-ahead log and its rollback journal are joined, so a code text kept in
// any one of them shows up in a single search.
std::string all_bytes_of(const std::string& db_path) {
    std::string bytes;
    for (const char* suffix : {"", "-wal", "-journal"}) bytes += read_file(db_path + suffix);
    return bytes;
}

TEST(SqliteRegister, ClaimsOnceLooksUpAndCountsChecks) {
    TempDir dir;
    auto reg = open_register(dir / "codes.db");
    const std::int64_t first = reg->begin_batch(new_batch());
    // Nothing is registered yet, so no code of the first claim is handed back.
    EXPECT_EQ(claim_texts(*reg, first, {"AAA", "BBB", "CCC"}), std::vector<std::string>{});
    const std::int64_t second = reg->begin_batch(new_batch());
    // Batch numbers grow with each begin_batch.
    EXPECT_GT(second, first);
    // Earlier codes, and the second of a code twice in one claim, are handed back and not
    // inserted.
    EXPECT_EQ(claim_texts(*reg, second, {"DDD", "BBB", "EEE", "DDD", "AAA"}),
              (std::vector<std::string>{"BBB", "DDD", "AAA"}));
    reg->finish_batch(first, Outcome::Complete, 3, "2026-12-13T06:00:01+08:00");
    reg->finish_batch(second, Outcome::Stopped, 2, "2026-12-13T06:00:02+08:00");
    // Both batches use layout-a: AAA, BBB and CCC from the first, plus DDD and EEE from the
    // second, make 5.
    EXPECT_EQ(reg->codes_for_layout("layout-a"), 5);
    EXPECT_EQ(reg->codes_for_layout("layout-b"), 0);

    const auto lookup = reg->look_up(reg->code_key().hash("EEE"));
    ASSERT_TRUE(lookup.has_value());
    EXPECT_EQ(lookup->batch, second);
    EXPECT_EQ(lookup->line, 3);
    EXPECT_EQ(reg->look_up(reg->code_key().hash("DDD"))->line, 1);
    EXPECT_FALSE(reg->look_up(reg->code_key().hash("ZZZ")).has_value());

    const CheckRequest request{"2026-12-14T08:00:00+08:00", "10.0.0.1", "phone"};
    // The same code is checked three times, so the count runs 1, 2, 3 while the first-checked time
    // stays at the first check's time.
    for (std::int64_t n = 1; n <= 3; ++n) {
        const CheckResult result = reg->count_check(reg->code_key().hash("AAA"), request);
        EXPECT_EQ(result.status, CheckResult::Status::Genuine);
        EXPECT_EQ(result.checks, n);
        EXPECT_EQ(result.first_checked_at, request.at);
        EXPECT_EQ(result.batch, first);
    }
    EXPECT_EQ(reg->count_check(reg->code_key().hash("ZZZ"), request).status,
              CheckResult::Status::Unknown);
    // Only count_check adds to the count; after three checks, a look-up still reads 3.
    EXPECT_EQ(reg->look_up(reg->code_key().hash("AAA"))->checks, 3) << "a look-up counts none";

    struct StateCase {
        BatchState state;
        CheckResult::Status status;
    };
    // Each batch state maps to its own check status. Active comes last, so the batch is left as it
    // began.
    for (const StateCase c : {StateCase{BatchState::Suspended, CheckResult::Status::Suspended},
                              StateCase{BatchState::Recalled, CheckResult::Status::Recalled},
                              StateCase{BatchState::Active, CheckResult::Status::Genuine}}) {
        EXPECT_TRUE(reg->set_state(first, c.state));
        EXPECT_EQ(reg->look_up(reg->code_key().hash("CCC"))->state, c.state);
        EXPECT_EQ(reg->count_check(reg->code_key().hash("CCC"), request).status, c.status);
    }
    // A batch number that does not exist changes nothing and returns false.
    EXPECT_FALSE(reg->set_state(99, BatchState::Recalled));

    // Batches come back in the order of their numbers, so index 1 is the second, stopped batch.
    const std::vector<Batch> batches = reg->batches();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].outcome, Outcome::Complete);
    EXPECT_EQ(batches[0].lines, 3);
    EXPECT_EQ(batches[1].outcome, Outcome::Stopped);
    EXPECT_EQ(batches[1].ended_at, "2026-12-13T06:00:02+08:00");
    EXPECT_EQ(batches[1].layout, "zones: 1 of 10 digits");
}

TEST(SqliteRegister, KeyIsMadeAtFirstUseForItsOwnerAndKeptAcrossOpens) {
    TempDir dir;
    std::uint64_t hash = 0;
    {
        auto reg = open_register(dir / "codes.db");
        hash = reg->code_key().hash("AAA");
        claim_texts(*reg, reg->begin_batch(new_batch()), {"AAA"});
    }
    // The key file is made on first open and must be readable and writable by its owner only.
    struct stat info {};
    ASSERT_EQ(stat((dir / "register.key").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    auto reopened = open_register(dir / "codes.db");
    // A matching hash after reopening shows the key was read back from the file rather than
    // generated again.
    EXPECT_EQ(reopened->code_key().hash("AAA"), hash);
    EXPECT_TRUE(reopened->look_up(hash).has_value());
}

TEST(SqliteRegister, FileHoldsNoCodeText) {
    TempDir dir;
    const std::vector<std::string> codes = numbered_codes(0, 2000);
    {
        auto reg = open_register(dir / "codes.db");
        ASSERT_TRUE(claim_texts(*reg, reg->begin_batch(new_batch()), codes).empty());
    }
    // Read while a second connection is open, so the write-ahead log is still there too.
    auto reg = open_register(dir / "codes.db");
    const std::string bytes = all_bytes_of(dir / "codes.db");
    // Each registered code takes at least 8 bytes as a 64-bit hash, so the files must be larger
    // than 2000 × 8. This shows the search below ran over real data.
    ASSERT_GT(bytes.size(), 2000u * 8);
    for (const std::string& code : codes) {
        ASSERT_EQ(bytes.find(code), std::string::npos) << code;
    }
    // Searching for the bare prefix also catches any partly stored code text.
    EXPECT_EQ(bytes.find("CODE-"), std::string::npos);
}

// Each way a register can be unusable: refused with the path and a reason, and neither the
// database nor the key is touched.
TEST(SqliteRegister, UnusableRegisterIsRefusedAndNothingIsWritten) {
    // Each case first builds a good register, then spoils it in one way, and names the reason the
    // refusal must give.
    struct Case {
        const char* name;
        void (*spoil)(const TempDir& dir);
        const char* reason;
    };
    const Case cases[] = {
        {"key missing", [](const TempDir& dir) { std::filesystem::remove(dir / "register.key"); },
         "is missing"},
        {"other key",
         [](const TempDir& dir) {
             // A freshly generated key is valid in form but is not the key this register was made
             // with.
             write_file(dir / "register.key", CodeKey::generate().hex() + "\n");
         },
         "not this register's key"},
        {"garbage",
         [](const TempDir& dir) { write_file(dir / "codes.db", std::string(8192, '\x5a')); },
         "not a readable register"},
        {"text file",
         [](const TempDir& dir) { write_file(dir / "codes.db", "A7K2M9Q4X1\r\nB3N8P5R6Y2\r\n"); },
         "not a readable register"},
        {"header cut off",
         [](const TempDir& dir) {
             // Cut to 50 bytes, the file is shorter than SQLite's 100-byte header.
             write_file(dir / "codes.db", read_file(dir / "codes.db").substr(0, 50));
         },
         "not a readable register"},
        {"newer version",
         [](const TempDir& dir) {
             std::string bytes = read_file(dir / "codes.db");
             bytes[63] = 9;  // user_version, big-endian at offset 60
             write_file(dir / "codes.db", bytes);
         },
         "newer version"},
    };
    // Every case builds its own register in a fresh directory, so one spoiled case cannot affect
    // the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        {
            auto reg = open_register(dir / "codes.db");
            claim_texts(*reg, reg->begin_batch(new_batch()), {"AAA", "BBB"});
        }
        // Closed cleanly: the log is folded into the file and removed.
        ASSERT_FALSE(std::filesystem::exists(dir / "codes.db-wal"));
        c.spoil(dir);
        // These snapshots are taken after spoiling, so the checks below prove that the failed open
        // wrote nothing at all.
        const std::string db_before = read_file(dir / "codes.db");
        const bool had_key = std::filesystem::exists(dir / "register.key");
        const std::string key_before = read_file(dir / "register.key");
        try {
            open_register(dir / "codes.db");
            ADD_FAILURE() << "opened";
        } catch (const RegisterError& error) {
            const std::string text = error.what();
            // The refusal must name the database path as well as the reason.
            EXPECT_NE(text.find(dir / "codes.db"), std::string::npos) << text;
            EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        }
        // The database and the key are unchanged, and no log or journal file was left behind.
        EXPECT_EQ(read_file(dir / "codes.db"), db_before);
        EXPECT_EQ(std::filesystem::exists(dir / "register.key"), had_key);
        EXPECT_EQ(read_file(dir / "register.key"), key_before);
        EXPECT_FALSE(std::filesystem::exists(dir / "codes.db-wal"));
        EXPECT_FALSE(std::filesystem::exists(dir / "codes.db-journal"));
    }
}

TEST(SqliteRegister, AnotherProgramsDatabaseIsNotTakenOver) {
    TempDir dir;
    {
        // Opening under another name gives a valid SQLite file whose tables are not at the
        // register's path.
        auto reg = open_register(dir / "other.db");  // any SQLite file with tables of its own
    }
    std::filesystem::rename(dir / "other.db", dir / "codes.db");
    std::string bytes = read_file(dir / "codes.db");
    bytes[63] = 0;  // user_version 0: looks like nobody's register
    write_file(dir / "codes.db", bytes);
    // With no key and user_version 0, the open must not take the file over by making a new key for
    // it.
    std::filesystem::remove(dir / "register.key");
    EXPECT_THROW(open_register(dir / "codes.db"), RegisterError);
    EXPECT_EQ(read_file(dir / "codes.db"), bytes);
    // The refused open neither changed the file nor created a key.
    EXPECT_FALSE(std::filesystem::exists(dir / "register.key"));
}

TEST(SqliteRegister, VersionOneFileIsBroughtUpToDateKeepingItsCodes) {
    TempDir dir;
    const std::string fixture = std::string(MARVANEL_FIXTURES) + "/register_v1/";
    std::filesystem::copy_file(fixture + "codes.db", dir / "codes.db");
    std::filesystem::copy_file(fixture + "register.key", dir / "register.key");
    // Read-only for its owner, the copied key has no bits open to group or others.
    std::filesystem::permissions(dir / "register.key", std::filesystem::perms::owner_read);
    {
        auto reg = open_register(dir / "codes.db");
        struct Known {
            const char* code;
            std::int64_t batch, line, checks;
            BatchState state;
        };
        // These rows come from the version-1 fixture: codes from two batches, one of them
        // recalled, and one code with 4 checks.
        for (const Known k : {Known{"A7K2M9Q4X1", 1, 1, 0, BatchState::Active},
                              Known{"B3N8P5R6Y2", 1, 2, 4, BatchState::Active},
                              Known{"防伪-0002-L2H7", 2, 2, 0, BatchState::Recalled}}) {
            const auto found = reg->look_up(reg->code_key().hash(k.code));
            ASSERT_TRUE(found.has_value()) << k.code;
            EXPECT_EQ(found->batch, k.batch);
            EXPECT_EQ(found->line, k.line);
            EXPECT_EQ(found->checks, k.checks);
            EXPECT_EQ(found->state, k.state);
        }
        // The version-2 parts work on the old rows: the checks log and the first place.
        const CheckResult checked = reg->count_check(
            reg->code_key().hash("B3N8P5R6Y2"), {"2026-12-13T00:00:00+08:00", "10.1.1.0/24", "t"});
        // The old count of 4 goes up to 5, and the first-checked time is kept from the old row.
        EXPECT_EQ(checked.checks, 5);
        EXPECT_EQ(checked.first_checked_at, "2026-02-01T08:00:00+08:00");
        // Batches from the old file are counted for layout k1 by their lines: 3 codes.
        EXPECT_EQ(reg->codes_for_layout("k1"), 3) << "old batches count their lines";
        // C4T1V7W8Z3 comes from the old file and is handed back as taken; NEW is registered.
        EXPECT_EQ(claim_texts(*reg, reg->begin_batch(new_batch("k1")), {"C4T1V7W8Z3", "NEW"}),
                  std::vector<std::string>{"C4T1V7W8Z3"});
        const std::vector<Batch> batches = reg->batches();
        // The two old batches plus the one begun here make 3.
        ASSERT_EQ(batches.size(), 3u);
        EXPECT_EQ(batches[1].state, BatchState::Recalled);
        EXPECT_EQ(batches[0].outcome, Outcome::Complete);
        EXPECT_EQ(batches[0].facts.made_on, "") << "an old batch has no facts";
        // Facts can be set on a batch that came from the old file.
        EXPECT_TRUE(reg->set_facts(1, {"old tea", "2026-01-01", ""}));
        EXPECT_EQ(reg->batches()[0].facts.product, "old tea");
    }
    // Opened again, it is already current and keeps what was added.
    auto again = open_register(dir / "codes.db");
    EXPECT_TRUE(again->look_up(again->code_key().hash("NEW")).has_value());
}

TEST(SqliteRegister, BatchFactsAreKeptWithTheBatchAndReplacedWhole) {
    TempDir dir;
    auto reg = open_register(dir / "codes.db");
    NewBatch batch = new_batch();
    // Non-ASCII text, commas and quotes must come back exactly as stored.
    batch.facts = {"绿茶 500g", "2026-12-01", "first, \"trial\" run"};
    const std::int64_t number = reg->begin_batch(batch);
    reg->begin_batch(new_batch());
    const std::vector<Batch> kept = reg->batches();
    EXPECT_EQ(kept[0].facts.product, "绿茶 500g");
    EXPECT_EQ(kept[0].facts.made_on, "2026-12-01");
    EXPECT_EQ(kept[0].facts.note, "first, \"trial\" run");
    // A batch begun without facts reads back with empty fields.
    EXPECT_EQ(kept[1].facts.product, "");
    EXPECT_TRUE(reg->set_facts(number, {"红茶", "2026-12-02", ""}));
    // set_facts on a batch that does not exist returns false and changes nothing.
    EXPECT_FALSE(reg->set_facts(99, {"x", "", ""}));
    // A fresh open reads the replaced facts. The note, given as empty, clears the earlier note
    // rather than keeping it.
    const Batch changed = open_register(dir / "codes.db")->batches()[0];
    EXPECT_EQ(changed.facts.product, "红茶");
    EXPECT_EQ(changed.facts.made_on, "2026-12-02");
    EXPECT_EQ(changed.facts.note, "");
}

// Two processes claim overlapping codes at once: every code is registered exactly once.
TEST(SqliteRegister, TwoWritersNeverRegisterACodeTwice) {
    TempDir dir;
    // Creating the register before forking makes both children read the same key file instead of
    // racing to create one.
    open_register(dir / "codes.db");  // made once, so both open the same key
    const int per_writer = 20000;
    const int overlap = 10000;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            int status = 0;
            try {
                auto reg = open_register(dir / "codes.db");
                const std::int64_t batch = reg->begin_batch(new_batch());
                // Child 0 takes codes 0 to 19999 and child 1 takes 10000 to 29999. They overlap on
                // 10000 to 19999, and the union has 30000 codes.
                const int from = c * (per_writer - overlap);
                const std::vector<std::string> codes = numbered_codes(from, from + per_writer);
                std::int64_t inserted = 0;
                // Claims go in blocks of 100. Since 20000 divides by 100, the last block ends
                // exactly at the end of the list.
                for (std::size_t k = 0; k < codes.size(); k += 100) {
                    const std::vector<std::string> block(codes.begin() + k,
                                                         codes.begin() + k + 100);
                    // Each block adds only the codes it actually registered: 100 minus the ones
                    // handed back.
                    inserted +=
                        100 - static_cast<std::int64_t>(claim_texts(*reg, batch, block).size());
                }
                reg->finish_batch(batch, Outcome::Complete, inserted, "t");
            } catch (...) {
                status = 1;
            }
            // _exit skips destructors and exit handlers, so the child's copy of the test's state
            // is never torn down.
            _exit(status);
        }
    }
    for (const pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto reg = open_register(dir / "codes.db");
    const std::vector<Batch> batches = reg->batches();
    ASSERT_EQ(batches.size(), 2u);
    // Each code of the union is in exactly one batch, and the batches' counts add up.
    EXPECT_EQ(batches[0].lines + batches[1].lines, 2 * per_writer - overlap);
    for (const std::string& code : numbered_codes(0, 2 * per_writer - overlap)) {
        const auto found = reg->look_up(reg->code_key().hash(code));
        ASSERT_TRUE(found.has_value()) << code;
    }
    EXPECT_EQ(reg->codes_for_layout("layout-a"), 2 * per_writer - overlap);
}

// A run that died leaves its batch running; a writer's recovery marks it interrupted and cuts
// its own file back to whole lines, but leaves a living run's batch and a shared file alone.
TEST(SqliteRegister, BatchOfADeadRunIsMarkedInterruptedByAWritersRecovery) {
    TempDir dir;
    // Two whole CRLF lines are followed by "CC", a line cut off as if the writer died mid-write.
    write_file(dir / "own.txt", "AAA\r\nBBB\r\nCC");
    write_file(dir / "shared.txt", "other\r\nAAA\r\nBB");
    // The CSV has a header row, two whole rows, and the partial row "3,F".
    write_file(dir / "own.csv", "head\r\n1,DDD,,3\r\n2,EEE,,3\r\n3,F");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto reg = open_register(dir / "codes.db");
        NewBatch own = new_batch("layout-a", dir / "own.txt");
        own.host = platform::host_name();
        // owns_file marks the file as this batch's alone; the shared batch below leaves it unset.
        own.owns_file = true;
        claim_texts(*reg, reg->begin_batch(own), {"AAA", "BBB", "CCC"});
        NewBatch shared = new_batch("layout-a", dir / "shared.txt");
        shared.host = platform::host_name();
        claim_texts(*reg, reg->begin_batch(shared), {"XXX", "YYY"});
        NewBatch csv = new_batch("layout-a", dir / "own.csv");
        csv.host = platform::host_name();
        csv.owns_file = true;
        claim_texts(*reg, reg->begin_batch(csv), {"DDD", "EEE", "FFF"});
        _exit(0);  // no finish: as if killed
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));

    auto reg = open_register(dir / "codes.db");
    NewBatch living = new_batch();
    living.host = platform::host_name();
    // This batch belongs to the living test process, so recovery must leave it running.
    reg->begin_batch(living);  // this process: still running
    auto reopened = open_register(dir / "codes.db");
    // Opening a register does not run recovery; only recover_dead_batches changes the dead
    // batches.
    ASSERT_EQ(reopened->batches()[0].outcome, Outcome::Running) << "opening mends nothing";
    EXPECT_EQ(read_file(dir / "own.txt"), "AAA\r\nBBB\r\nCC");
    // Only the three batches of the exited child are returned; batch 4 is still alive.
    EXPECT_EQ(reopened->recover_dead_batches(), (std::vector<std::int64_t>{1, 2, 3}));
    const std::vector<Batch> batches = reopened->batches();
    ASSERT_EQ(batches.size(), 4u);
    EXPECT_EQ(batches[0].outcome, Outcome::Interrupted);
    // The partial "CC" is dropped, leaving 2 whole lines, and the file is cut back to them.
    EXPECT_EQ(batches[0].lines, 2);
    EXPECT_FALSE(batches[0].ended_at.empty());
    EXPECT_EQ(read_file(dir / "own.txt"), "AAA\r\nBBB\r\n");
    EXPECT_EQ(batches[1].outcome, Outcome::Interrupted);
    // The shared file is left unchanged, and its batch's count comes from the codes it claimed.
    EXPECT_EQ(batches[1].lines, 2) << "a shared file's lines are not its own: claimed count";
    EXPECT_EQ(read_file(dir / "shared.txt"), "other\r\nAAA\r\nBB");
    EXPECT_EQ(batches[2].outcome, Outcome::Interrupted);
    EXPECT_EQ(batches[2].lines, 2) << "a CSV file's header row is no code";
    // The cut drops "3,F". Three whole lines remain, minus the header, which counts 2 codes.
    EXPECT_EQ(read_file(dir / "own.csv"), "head\r\n1,DDD,,3\r\n2,EEE,,3\r\n");
    EXPECT_EQ(batches[3].outcome, Outcome::Running);
    // Cutting a code's line from the file does not unregister it; CCC is still taken.
    EXPECT_TRUE(reopened->look_up(reopened->code_key().hash("CCC")).has_value());
}

// A workbook reaches its file whole at the close: a run that died before it left an empty
// file, one that died after it a finished workbook. Neither is cut; the rows are counted.
TEST(SqliteRegister, ADeadRunsWorkbookIsCountedAndLeftWhole) {
    TempDir dir;
    // This fixture workbook holds two codes' rows.
    const std::string workbook = read_file(std::string(MARVANEL_FIXTURES) + "/two_codes.xlsx");
    write_file(dir / "written.xlsx", workbook);
    write_file(dir / "unwritten.xlsx", "");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto reg = open_register(dir / "codes.db");
        for (const char* name : {"written.xlsx", "unwritten.xlsx"}) {
            NewBatch own = new_batch("layout-a", dir / name);
            own.host = platform::host_name();
            own.owns_file = true;
            // Codes are named after their file, for example "written.xlsx1", so the two batches
            // never share a code.
            claim_texts(*reg, reg->begin_batch(own), {std::string(name) + "1", std::string(name) + "2"});
        }
        _exit(0);  // no finish: as if killed
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    auto writer = open_register(dir / "codes.db");
    writer->recover_dead_batches();
    const std::vector<Batch> batches = writer->batches();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].outcome, Outcome::Interrupted);
    // The finished workbook is counted by its rows, 2, and left byte for byte as it was.
    EXPECT_EQ(batches[0].lines, 2);
    EXPECT_EQ(read_file(dir / "written.xlsx"), workbook);
    // The empty workbook counts 0 lines and is not touched.
    EXPECT_EQ(batches[1].lines, 0);
    EXPECT_EQ(read_file(dir / "unwritten.xlsx"), "");
}

// The console's lists read the check log in the order of an index: none scans the table or
// sorts its rows (only the few groups a list returns), so a large log keeps them quick.
TEST(SqliteRegister, TheConsolesQueriesReadTheCheckLogByItsIndexes) {
    const TempDir dir;
    // Opening the register also creates checks.db, which holds the check log that these queries
    // read.
    open_register(dir / "codes.db");
    Database checks(dir / "checks.db", SQLITE_OPEN_READONLY);
    const std::pair<const char*, std::string_view> queries[] = {
        {"batch_checks", console_sql::batch_checks},
        {"checks_per_day", console_sql::checks_per_day},
        {"copied_codes", console_sql::copied_codes},
        {"guessing_clients", console_sql::guessing_clients},
        {"forget_checks", console_sql::forget_checks},
    };
    for (const auto& [name, sql] : queries) {
        // In EXPLAIN QUERY PLAN output, column 3 is the detail text of each step.
        Statement plan(checks, "EXPLAIN QUERY PLAN " + std::string(sql));
        std::string steps;
        while (plan.step()) steps += plan.column_text(3) + "\n";
        // "check_log USING" shows that the table is read through an index.
        EXPECT_NE(steps.find("check_log USING"), std::string::npos) << name << "\n" << steps;
        // The newline matches only a bare full scan, so "SCAN check_log USING INDEX" does not
        // count as one.
        EXPECT_EQ(steps.find("SCAN check_log\n"), std::string::npos) << name << "\n" << steps;
        // A temporary B-tree for GROUP BY would mean sorting the log's rows. A sort for ORDER BY
        // over the few returned groups is allowed.
        EXPECT_EQ(steps.find("TEMP B-TREE FOR GROUP BY"), std::string::npos) << name << "\n" << steps;
    }
}

}  // namespace
}  // namespace marvanel::registry
