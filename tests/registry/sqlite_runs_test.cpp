// SPDX-License-Identifier: MIT
// The SQLite register's sorted runs: claims against a model, merges in many steps, a
// program killed in a merge, the version-2 file brought up, and a check during a claim.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "registry/checks_file.h"
#include "registry/run_blocks.h"
#include "registry/sqlite_db.h"
#include "registry/sqlite_store.h"
#include "tests/support/temp_dir.h"

namespace marvanel::registry {
namespace {

using testing::TempDir;

NewBatch new_batch() {
    return NewBatch{.started_at = "2026-12-13T06:00:00+08:00",
                    .mode = "secure",
                    .layout = "zones: 1 of 10 digits",
                    .layout_key = "layout-a",
                    .quantity = 100,
                    .file_path = "/tmp/none.txt",
                    .host = "test-host"};
}

// Hashes spread over the whole 64-bit range, the top bit set in about half.
std::uint64_t spread(std::uint64_t n) {
    std::uint64_t z = n * 0x9e3779b97f4a7c15 + 0x632be59bd9b4e019;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
}

std::unique_ptr<Register> open_tuned(const TempDir& dir, SqliteTuning tuning = {}) {
    return open_sqlite_register(dir / "codes.db", dir / "register.key", OpenMode::Writer, tuning);
}

// What the register's tables say about its runs: every block in order and within its run.
struct RunsSeen {
    std::int64_t entries = 0;      // the runs' counts, added up
    std::int64_t block_codes = 0;  // codes in the blocks
    std::int64_t merges = 0;       // rows of merges under way
    std::map<std::int64_t, std::int64_t> runs_per_level;
    bool blocks_sorted = true;
};

RunsSeen runs_seen(const std::string& path) {
    Database db(path, SQLITE_OPEN_READONLY);
    RunsSeen seen;
    seen.entries = db.query_int("SELECT coalesce(sum(entries), 0) FROM code_runs");
    seen.merges = db.query_int("SELECT count(*) FROM code_merges");
    Statement levels(db, "SELECT level, count(*) FROM code_runs GROUP BY level");
    while (levels.step()) seen.runs_per_level[levels.column_int(0)] = levels.column_int(1);
    Statement blocks(db, "SELECT run, first, hashes FROM code_blocks ORDER BY run, first");
    std::int64_t run = -1;
    std::uint64_t last = 0;
    std::vector<std::uint64_t> hashes;
    while (blocks.step()) {
        read_words(blocks.column_blob(2), hashes);
        seen.block_codes += static_cast<std::int64_t>(hashes.size());
        const bool same_run = blocks.column_int(0) == run;
        run = blocks.column_int(0);
        if (hashes.empty() || hashes.size() > block_entries ||
            hash_of_first(blocks.column_int(1)) != hashes.front() ||
            (same_run && hashes.front() <= last) || !std::is_sorted(hashes.begin(), hashes.end()) ||
            std::adjacent_find(hashes.begin(), hashes.end()) != hashes.end()) {
            seen.blocks_sorted = false;
        }
        last = hashes.back();
    }
    return seen;
}

// Claims of many sizes (repeats within a claim and of earlier claims among them, hash 0 and
// the largest hash too) against a model of what is registered; merges take many small
// steps, and after every step a second program finds every code claimed so far.
TEST(SqliteRuns, ClaimsAndStepwiseMergesKeepEveryCodeOnceAndFindable) {
    TempDir dir;
    std::map<std::uint64_t, std::pair<std::int64_t, std::int64_t>> model;  // hash: batch, line
    auto reader = std::unique_ptr<Register>();
    int steps = 0;
    int steps_checked = 0;
    SqliteTuning tuning;
    tuning.merge_step_entries = 3 * block_entries;
    tuning.after_merge_step = [&] {
        ++steps;
        if (steps % 5 != 1 || steps_checked == 3) return;  // a few steps: enough, and quick
        ++steps_checked;
        for (const auto& [hash, place] : model) {
            if (hash % 3 != 0) continue;  // a third of them, picked across the whole range
            const auto found = reader->look_up(hash);
            ASSERT_TRUE(found.has_value()) << "lost in a merge step: " << hash;
            ASSERT_EQ(found->batch, place.first);
            ASSERT_EQ(found->line, place.second);
        }
    };
    auto reg = open_tuned(dir, tuning);
    reader = open_tuned(dir);
    const std::size_t sizes[] = {1,    3000, 700, 9000, 50, 4096, 2048, 2049, 12000, 10,
                                 5000, 8000, 300, 6000, 7,  2500, 9999, 4000, 1500,  100};
    std::uint64_t next = 0;
    for (int round = 0; round < 3; ++round) {
        const std::int64_t batch = reg->begin_batch(new_batch());
        std::int64_t line = 0;
        for (const std::size_t size : sizes) {
            std::vector<ClaimedCode> codes;
            for (std::size_t k = 0; k < size; ++k) codes.push_back({spread(next++), ++line});
            // An earlier code, a repeat within this claim, and the ends of the range.
            if (next > 20) codes.push_back({spread(next / 2), ++line});
            codes.push_back({codes.front().hash, ++line});
            codes.push_back({round == 0 ? 0 : ~std::uint64_t{0}, ++line});
            std::vector<std::size_t> expected;
            std::map<std::uint64_t, std::pair<std::int64_t, std::int64_t>> added;
            for (std::size_t k = 0; k < codes.size(); ++k) {
                if (model.count(codes[k].hash) || added.count(codes[k].hash)) {
                    expected.push_back(k);
                } else {
                    added[codes[k].hash] = {batch, codes[k].line};
                }
            }
            ASSERT_EQ(reg->claim(batch, codes), expected) << "claim of " << size;
            model.insert(added.begin(), added.end());
        }
        reg->finish_batch(batch, Outcome::Complete, line, "2026-12-13T06:00:01+08:00");
        const RunsSeen seen = runs_seen(dir / "codes.db");
        EXPECT_EQ(seen.merges, 0) << "no merge is left under way";
        EXPECT_EQ(seen.entries, static_cast<std::int64_t>(model.size()));
        EXPECT_EQ(seen.block_codes, static_cast<std::int64_t>(model.size()));
        EXPECT_TRUE(seen.blocks_sorted);
        EXPECT_EQ(seen.runs_per_level.count(0), 0u) << "a finished batch leaves no level-0 run";
        for (const auto& [level, runs] : seen.runs_per_level) EXPECT_LT(runs, runs_per_level);
    }
    EXPECT_EQ(steps_checked, 3);
    for (const auto& [hash, place] : model) {
        const auto found = reader->look_up(hash);
        ASSERT_TRUE(found.has_value()) << hash;
        EXPECT_EQ(found->batch, place.first);
        EXPECT_EQ(found->line, place.second);
    }
    EXPECT_FALSE(reader->look_up(spread(next + 1)).has_value());
}

// A program killed during a merge: the register opens, every code of a committed claim is
// there, the claim under way is all there or not at all, and the next writer finishes the
// merge.
TEST(SqliteRuns, ProgramKilledInAMergeLeavesAWholeRegister) {
    TempDir dir;
    open_tuned(dir);
    constexpr std::size_t per_claim = 4096;
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipe_ends[0]);
        SqliteTuning tuning;
        tuning.merge_step_entries = block_entries;
        // A pause after each step gives the parent time to kill it in the middle of the merge.
        tuning.after_merge_step = [&] {
            (void)!write(pipe_ends[1], "M", 1);
            usleep(1000);
        };
        auto reg = open_tuned(dir, tuning);
        const std::int64_t batch = reg->begin_batch(new_batch());
        for (std::uint64_t claim = 0; claim < 64; ++claim) {
            std::vector<ClaimedCode> codes;
            for (std::uint64_t k = 0; k < per_claim; ++k) {
                codes.push_back({spread(claim * per_claim + k), 1});
            }
            reg->claim(batch, codes);
            (void)!write(pipe_ends[1], "C", 1);
        }
        _exit(0);
    }
    close(pipe_ends[1]);
    std::uint64_t committed = 0;
    char message = 0;
    while (read(pipe_ends[0], &message, 1) == 1 && message != 'M') ++committed;
    ASSERT_EQ(message, 'M') << "no merge was started";
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(pipe_ends[0]);
    ASSERT_TRUE(WIFSIGNALED(status));

    auto reg = open_tuned(dir);
    EXPECT_GT(runs_seen(dir / "codes.db").merges, 0) << "killed before the merge was done";
    const auto found_of_claim = [&](std::uint64_t claim) {
        std::size_t found = 0;
        for (std::uint64_t k = 0; k < per_claim; ++k) {
            found += reg->look_up(spread(claim * per_claim + k)).has_value();
        }
        return found;
    };
    for (std::uint64_t claim = 0; claim < committed; ++claim) {
        ASSERT_EQ(found_of_claim(claim), per_claim) << "claim " << claim;
    }
    const std::size_t under_way = found_of_claim(committed);
    EXPECT_TRUE(under_way == 0 || under_way == per_claim) << under_way;
    // The next claim settles the merge; nothing is lost or doubled on the way.
    reg->claim(reg->begin_batch(new_batch()), std::vector<ClaimedCode>{{spread(1u << 30), 1}});
    const RunsSeen seen = runs_seen(dir / "codes.db");
    EXPECT_EQ(seen.merges, 0);
    EXPECT_TRUE(seen.blocks_sorted);
    const auto claimed = static_cast<std::int64_t>(committed * per_claim + under_way + 1);
    EXPECT_EQ(seen.entries, claimed);
    EXPECT_EQ(seen.block_codes, claimed);
}

// The version-2 fixture, opened fresh and after a killed migration left a filled checks
// file behind: its codes become one run, its checks and log move to the checks file, once.
TEST(SqliteRuns, VersionTwoFileBecomesOneRunWithItsChecksBeside) {
    const std::string fixture = std::string(MARVANEL_FIXTURES) + "/register_v2/";
    for (const bool leftover_checks : {false, true}) {
        SCOPED_TRACE(leftover_checks ? "checks file left by a killed migration" : "fresh");
        TempDir dir;
        std::filesystem::copy_file(fixture + "codes.db", dir / "codes.db");
        std::filesystem::copy_file(fixture + "register.key", dir / "register.key");
        // A checkout keeps no file mode; a key file open to others is refused.
        std::filesystem::permissions(dir / "register.key", std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::owner_write);
        if (leftover_checks) {
            TempDir earlier;
            std::filesystem::copy_file(fixture + "codes.db", earlier / "codes.db");
            std::filesystem::copy_file(fixture + "register.key", earlier / "register.key");
            std::filesystem::permissions(earlier / "register.key",
                                         std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_write);
            open_tuned(earlier)->count_check(1, {"2026-05-01T00:00:00+08:00", "10.9.9.9", "x"});
            std::filesystem::copy_file(earlier / "checks.db", dir / "checks.db");
        }
        auto reg = open_tuned(dir);
        struct Known {
            std::string code;
            std::int64_t batch, line, checks;
            BatchState state;
            std::string first_checked_at;
        };
        const Known known[] = {
            {"A7K2M9Q4X1", 1, 1, 0, BatchState::Active, ""},
            {"B3N8P5R6Y2", 1, 2, 2, BatchState::Active, "2026-04-01T08:00:00+08:00"},
            {"", 1, 3, 0, BatchState::Active, ""},
            {"防伪-0001-K9F3", 1, 4, 0, BatchState::Active, ""},
            {"MV100000-K7", 2, 1, 0, BatchState::Suspended, ""},
            {"MV104999-K7", 2, 5000, 1, BatchState::Suspended, "2026-04-01T08:00:00+08:00"},
        };
        for (const Known& k : known) {
            const auto found = reg->look_up(reg->code_key().hash(k.code));
            ASSERT_TRUE(found.has_value()) << k.code;
            EXPECT_EQ(found->batch, k.batch) << k.code;
            EXPECT_EQ(found->line, k.line) << k.code;
            EXPECT_EQ(found->checks, k.checks) << k.code;
            EXPECT_EQ(found->state, k.state) << k.code;
            EXPECT_EQ(found->first_checked_at, k.first_checked_at) << k.code;
        }
        for (int n = 0; n < 5000; ++n) {
            const auto found =
                reg->look_up(reg->code_key().hash("MV" + std::to_string(100000 + n) + "-K7"));
            ASSERT_TRUE(found.has_value()) << n;
            ASSERT_EQ(found->line, n + 1);
        }
        EXPECT_FALSE(reg->look_up(reg->code_key().hash("NOT-ISSUED")).has_value());
        const CheckResult checked = reg->count_check(
            reg->code_key().hash("B3N8P5R6Y2"), {"2026-12-13T00:00:00+08:00", "10.1.1.0/24", "t"});
        EXPECT_EQ(checked.checks, 3);
        EXPECT_EQ(checked.first_checked_at, "2026-04-01T08:00:00+08:00");
        EXPECT_EQ(reg->codes_for_layout("k2"), 5000);
        // Old codes are still taken; a new one is not.
        std::vector<ClaimedCode> codes = {{reg->code_key().hash("MV102345-K7"), 1},
                                          {reg->code_key().hash("NEW-1"), 2}};
        EXPECT_EQ(reg->claim(reg->begin_batch(new_batch()), codes), std::vector<std::size_t>{0});
        reg.reset();

        Database codes_db(dir / "codes.db", SQLITE_OPEN_READONLY);
        EXPECT_EQ(codes_db.query_int("PRAGMA user_version"), sqlite_schema_version);
        EXPECT_EQ(codes_db.query_int("SELECT count(*) FROM sqlite_schema "
                                     "WHERE name IN ('codes', 'check_log')"),
                  0);
        EXPECT_EQ(codes_db.query_int("SELECT entries FROM code_runs ORDER BY id LIMIT 1"), 5004);
        Database checks_db(dir / "checks.db", SQLITE_OPEN_READONLY);
        EXPECT_EQ(checks_db.query_int("SELECT count(*) FROM check_log"), 5) << "4 moved, 1 new";
        EXPECT_EQ(checks_db.query_int("SELECT count(*) FROM check_log WHERE result = 'unknown'"),
                  1);
        EXPECT_EQ(checks_db.query_int("SELECT count(*) FROM code_checks"), 2);
        // The moved log keeps networks, never the addresses, and each registered check's batch.
        EXPECT_EQ(checks_db.query_int("SELECT count(*) FROM check_log "
                                      "WHERE id <= 4 AND client_network = '10.0.0.0/24'"),
                  4);
        EXPECT_EQ(checks_db.query_int("SELECT count(*) FROM code_checks "
                                      "WHERE first_checked_network <> '10.0.0.0/24'"),
                  0);
        EXPECT_EQ(checks_db.query_int("SELECT count(*) FROM check_log WHERE (id, batch) IN "
                                      "(VALUES (1, 1), (2, 1), (3, 2), (4, 0))"),
                  4);
    }
}

// A buyer's check while a claim's transaction is open in another program's register: it
// is answered at once (the checker would give up after 100 ms of waiting for a lock), and
// counted; the code being claimed shows only once the claim is committed.
TEST(SqliteRuns, CheckIsAnsweredWhileAClaimHoldsTheWriteLock) {
    TempDir dir;
    open_tuned(dir);
    SqliteTuning quick;
    quick.busy_timeout_ms = 100;
    auto service = open_tuned(dir, quick);
    SqliteTuning tuning;
    bool inside = false;
    CheckResult during;
    std::optional<Lookup> claimed_during;
    const CheckRequest request{"2026-12-13T09:00:00+08:00", "10.0.0.1", "phone"};
    tuning.inside_claim = [&] {
        if (!inside) return;
        during = service->count_check(spread(1), request);
        claimed_during = service->look_up(spread(2));
    };
    auto run = open_tuned(dir, tuning);
    const std::int64_t batch = run->begin_batch(new_batch());
    run->claim(batch, std::vector<ClaimedCode>{{spread(1), 1}});
    inside = true;
    run->claim(batch, std::vector<ClaimedCode>{{spread(2), 2}});
    EXPECT_EQ(during.status, CheckResult::Status::Genuine);
    EXPECT_EQ(during.checks, 1);
    EXPECT_EQ(during.batch, batch);
    EXPECT_FALSE(claimed_during.has_value()) << "an uncommitted claim is not seen";
    EXPECT_TRUE(service->look_up(spread(2)).has_value());
    EXPECT_EQ(service->look_up(spread(1))->checks, 1);
}

// A program that keeps answering look-ups sees every change committed before each one,
// whether another program or its own connection made it: new runs, merged runs, batch
// states. Each step changes the file, then the reader looks again.
TEST(SqliteRuns, LookUpsSeeEveryCommittedChange) {
    TempDir dir;
    auto writer = open_tuned(dir);
    auto reader = open_tuned(dir);
    const std::int64_t first = writer->begin_batch(new_batch());
    std::int64_t line = 0;
    std::vector<std::uint64_t> claimed;
    const auto claim_by = [&](Register& reg, std::int64_t batch, std::size_t count) {
        std::vector<ClaimedCode> codes;
        for (std::size_t k = 0; k < count; ++k) {
            codes.push_back({spread(claimed.size() + 1000), ++line});
            claimed.push_back(codes.back().hash);
        }
        ASSERT_TRUE(reg.claim(batch, codes).empty());
    };
    claim_by(*writer, first, 5000);
    ASSERT_TRUE(reader->look_up(claimed.front()).has_value());
    std::int64_t second = 0;
    struct Step {
        const char* what;
        std::function<void()> change;
        BatchState first_state;
    };
    const Step steps[] = {
        {"another program claims", [&] { claim_by(*writer, first, 3000); }, BatchState::Active},
        {"another program suspends the batch",
         [&] { writer->set_state(first, BatchState::Suspended); }, BatchState::Suspended},
        {"the reader recalls it itself", [&] { reader->set_state(first, BatchState::Recalled); },
         BatchState::Recalled},
        {"another program claims enough runs to merge them",
         [&] {
             second = writer->begin_batch(new_batch());
             for (int k = 0; k < runs_per_level + 1; ++k) claim_by(*writer, second, 700);
         },
         BatchState::Recalled},
        {"another program finishes the batch, merging its runs",
         [&] { writer->finish_batch(second, Outcome::Complete, line, "2026-12-13T07:00:00+08:00"); },
         BatchState::Recalled},
        {"the reader claims itself", [&] { claim_by(*reader, second, 2100); },
         BatchState::Recalled},
    };
    for (const Step& step : steps) {
        step.change();
        for (std::size_t k = 0; k < claimed.size(); ++k) {
            const auto found = reader->look_up(claimed[k]);
            ASSERT_TRUE(found.has_value()) << step.what << ": code " << k;
            ASSERT_EQ(found->line, static_cast<std::int64_t>(k + 1)) << step.what;
            if (found->batch == first) {
                ASSERT_EQ(found->state, step.first_state) << step.what;
            }
        }
        EXPECT_FALSE(reader->look_up(spread(claimed.size() + 1000)).has_value()) << step.what;
        EXPECT_FALSE(reader->look_up(spread(7)).has_value()) << step.what;
    }
}

}  // namespace
}  // namespace marvanel::registry
