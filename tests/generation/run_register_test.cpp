// SPDX-License-Identifier: MIT
// Runs that claim every line in the register before writing it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/check_character.h"
#include "core/control_names.h"
#include "core/read_generation_settings.h"
#include "platform/gbk_encoding.h"
#include "registry/open_register.h"
#include "generation/register_layout.h"
#include "generation/run_generation.h"
#include "generation/report_words.h"
#include "generation/status_texts.h"
#include "tests/support/fake_window.h"
#include "tests/support/gbk.h"
#include "tests/support/run_here.h"
#include "tests/support/scripted_tick.h"
#include "tests/support/temp_dir.h"

namespace marvanel {
namespace {

using testing::gbk;
using testing::read_file;
using testing::TempDir;

// Splits on CRLF and keeps only pieces that end with one, so a torn last line without "\r\n" is
// dropped and empty input gives no lines; for example "a\r\nb" yields just {"a"}.
std::vector<std::string> lines_of(const std::string& bytes) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) break;
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// One zone of random characters and no numbers: a code space the test can fill.
void sequence_free(testing::FakeControls& c, int zone, int length_index) {
    // The sequence on/off pair is flipped together, so the window shows no numbers.
    c.checks[std::string(control::sequence_on)] = false;
    c.checks[std::string(control::sequence_off)] = true;
    for (int n = 0; n < zone_count; ++n)
        c.checks[std::string(control::zones[n].select)] = n == zone;
    // The length is set as an index into the zone's length choices, not as a character count:
    // callers pass 2 for two digits and 3 for three.
    c.indexes[std::string(control::zones[zone].length)] = length_index;
}

// The code files of a folder's data/ in the order they were made: key<time>.txt, then
// key<time>-2.txt and on.
std::vector<std::string> code_files(const std::string& folder) {
    // A folder with no data/ yet, as after a refused run, gives an empty list rather than an
    // iterator error.
    std::vector<std::string> names;
    if (!std::filesystem::is_directory(folder + "/data")) return {};
    for (const auto& entry : std::filesystem::directory_iterator(folder + "/data")) {
        names.push_back(entry.path().string());
    }
    // Shorter names sort first, then bytes break ties. Under the fixed clock every run of a folder
    // shares one time, so key<time>.txt comes before key<time>-2.txt, and -9 comes before -10, as
    // they were made.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return names;
}

// Each test gets its own TempDir dir and fake window. The member report keeps the last run's
// report, so status() and the batch and replacement checks read whatever run() stored most
// recently.
class RunRegisterTest : public ::testing::Test {
  protected:
    // Before every test the default layout is restored and the tick is reset. Tests that run
    // several times reset the tick again themselves, so each run starts from the same scripted
    // point.
    void SetUp() override {
        testing::set_default_layout(controls);
        testing::set_tick(5000, 1);
    }

    // A fresh exact source each time: under the same tick, runs draw the same lines.
    testing::RunSetup environment(const std::string& folder, bool registered = true) {
        // The clock is pinned, so file names and batch times are the same for every run of a test.
        RunServices services;
        services.now = [] { return platform::ClockReading{2012, 2, 26, 14, 13, 0}; };
        // The previous source is destroyed here; env holds *random by reference, so the fixture
        // member must outlive the run it serves.
        random = std::make_unique<RandomSource>(testing::scripted_tick);
        testing::RunSetup env{controls, folder, *random, services};
        // Leaving register_path unset runs with no register at all; RunWithoutTheRegisterMakesNone
        // checks that nothing is created then.
        if (registered) env.register_path = folder + "/codes.db";
        return env;
    }

    run::RunEnd run(const std::string& folder, bool registered = true) {
        testing::RunSetup env = environment(folder, registered);
        // The report is kept in the fixture for status() and the later checks, not only its end.
        report = testing::run_here(env);
        return report.end;
    }

    void set_quantity(int n) { controls.texts[std::string(control::quantity)] = std::to_string(n); }

    // Why the last run did not complete, in the window's words.
    std::string status() const {
        // failure_text gives GBK text; converting it to UTF-8 lets it be compared with the UTF-8
        // literals in these tests.
        return platform::gbk_to_utf8(failure_text(report, Language::Chinese));
    }

    // Every line is registered, in the given batch, under its own line number.
    static void expect_registered(const std::string& folder, const std::vector<std::string>& lines,
                                  std::int64_t batch) {
        auto reg = registry::open_or_make_register(folder + "/codes.db");
        for (std::size_t k = 0; k < lines.size(); ++k) {
            const auto found = reg->look_up(reg->code_key().hash(platform::gbk_to_utf8(lines[k])));
            ASSERT_TRUE(found.has_value()) << lines[k];
            EXPECT_EQ(found->batch, batch) << lines[k];
            EXPECT_EQ(found->line, static_cast<std::int64_t>(k + 1)) << lines[k];
        }
    }

    TempDir dir;
    testing::FakeControls controls = testing::fake_window();
    std::unique_ptr<RandomSource> random;
    run::RunReport report;
};

// The same tick draws the same exact lines: the second run finds every one registered and
// replaces each by a fresh line of the same shape, its own number kept.
TEST_F(RunRegisterTest, SecondRunUnderTheSameTickReplacesEveryLine) {
    struct Case {
        const char* name;
        void (*layout)(testing::FakeControls&);
        // The first kept_bytes of each replacement must match the original line; 0 compares
        // nothing, for a layout with no number.
        std::size_t kept_bytes;  // "ok1001-": the number a replacement keeps
        bool check_character;
    };
    const Case cases[] = {
        {"numbered", [](testing::FakeControls&) {}, 7, false},
        {"check character",
         [](testing::FakeControls& c) { c.checks[std::string(control::check_character)] = true; },
         7, true},
        {"GBK prefix, no numbers",
         [](testing::FakeControls& c) {
             // Zone 1 alone with a GBK prefix: the register must hash and find lines that are not
             // ASCII.
             sequence_free(c, 1, 6);
             c.checks[std::string(control::zones[1].without_prefix)] = false;
             c.checks[std::string(control::zones[1].with_prefix)] = true;
             c.texts[std::string(control::zones[1].prefix)] = gbk("防伪");
         },
         0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        // The controls are shared by all cases, so each case starts from the default layout before
        // its own changes.
        testing::set_default_layout(controls);
        c.layout(controls);
        set_quantity(300);
        for (int n = 0; n < 2; ++n) {
            // Each run restarts the tick, so the second run draws the first run's candidates and
            // finds every one already held.
            testing::set_tick(5000, 1);
            ASSERT_EQ(run(folder.path()), run::RunEnd::Complete) << status();
            EXPECT_EQ(report.batch, n + 1);
            // The first run's lines are new; the second redraws every one of them.
            if (n == 0) {
                EXPECT_EQ(report.replaced, 0);
            } else {
                // At least 300, not exactly: a redrawn line that is itself taken is drawn again
                // and counted again.
                EXPECT_GE(report.replaced, 300);
            }
        }
        // Without the register the same tick gives the first run's lines again.
        testing::set_tick(5000, 1);
        // The third run has no register, so it should reproduce the first run's file byte for
        // byte, as files[2] against files[0].
        ASSERT_EQ(run(folder.path(), false), run::RunEnd::Complete);
        const std::vector<std::string> files = code_files(folder.path());
        ASSERT_EQ(files.size(), 3u);
        EXPECT_EQ(read_file(files[2]), read_file(files[0]));
        const std::vector<std::string> first = lines_of(read_file(files[0]));
        const std::vector<std::string> again = lines_of(read_file(files[1]));
        ASSERT_EQ(first.size(), 300u);
        ASSERT_EQ(again.size(), 300u);
        const std::set<std::string> earlier(first.begin(), first.end());
        const std::set<std::string> later(again.begin(), again.end());
        // A set of 300 means no two replacements in the second run are equal.
        EXPECT_EQ(later.size(), 300u) << "a replacement repeats a line of its run";
        for (std::size_t k = 0; k < again.size(); ++k) {
            EXPECT_EQ(earlier.count(again[k]), 0u) << again[k];
            EXPECT_EQ(again[k].size(), first[k].size());
            // A replacement keeps its line's place: it has the same length and the same number
            // part.
            EXPECT_EQ(again[k].substr(0, c.kept_bytes), first[k].substr(0, c.kept_bytes));
            if (c.check_character) {
                EXPECT_TRUE(has_valid_check_character(again[k])) << again[k];
            }
        }
        // The first run's lines stay in batch 1 and the replacements go into batch 2, each under
        // its own line number.
        expect_registered(folder.path(), first, 1);
        expect_registered(folder.path(), again, 2);
    }
}

// In a fresh folder the exact mode writes today's bytes; a line the register holds is the
// only one that changes.
TEST_F(RunRegisterTest, ExactRunChangesOnlyTheLinesTheRegisterHolds) {
    set_quantity(500);
    TempDir plain, fresh, held;
    ASSERT_EQ(run(plain.path(), false), run::RunEnd::Complete);
    // The tick is reset because the plain run has used up the scripted ticks.
    testing::set_tick(5000, 1);
    ASSERT_EQ(run(fresh.path()), run::RunEnd::Complete);
    const std::string today = read_file(code_files(plain.path()).at(0));
    EXPECT_EQ(read_file(code_files(fresh.path()).at(0)), today);

    const std::vector<std::string> lines = lines_of(today);
    {
        auto reg = registry::open_or_make_register(held / "codes.db");
        const std::int64_t batch =
            reg->begin_batch({"t", "import", "held", "import", 2, "held.txt", "host"});
        const std::vector<registry::ClaimedCode> codes = {{reg->code_key().hash(lines[4]), 5},
                                                          {reg->code_key().hash(lines[420]), 421}};
        ASSERT_TRUE(reg->claim(batch, codes).empty());
    }
    testing::set_tick(5000, 1);
    ASSERT_EQ(run(held.path()), run::RunEnd::Complete);
    const std::vector<std::string> changed = lines_of(read_file(code_files(held.path()).at(0)));
    ASSERT_EQ(changed.size(), lines.size());
    // Only the two held lines differ, and they keep their 7-byte number prefix; every other line
    // matches, so the replacement draws do not shift the lines after them.
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (k == 4 || k == 420) {
            EXPECT_NE(changed[k], lines[k]);
            EXPECT_EQ(changed[k].substr(0, 7), lines[k].substr(0, 7));
        } else {
            EXPECT_EQ(changed[k], lines[k]) << k;
        }
    }
    // The run's batch is 2 because the seeded import took batch 1.
    expect_registered(held.path(), changed, 2);
}

TEST_F(RunRegisterTest, CodeSpaceCountsWhatIsRegisteredForTheLayout) {
    // 100 codes: 60 fill part of the space, a second 60 are refused with 40 left, 40 fill it, and
    // then even 1 is refused.
    sequence_free(controls, 0, 2);  // two digits: 100 codes
    const struct {
        int quantity;
        bool made;
        const char* refusal;
    } steps[] = {
        {60, true, ""},
        {60, false, "此设置最多只能生成 100 个不重复的防伪码，登记册中已有 60 个，尚余 40 个"},
        {40, true, ""},
        {1, false, "此设置最多只能生成 100 个不重复的防伪码，登记册中已有 100 个，尚余 0 个"},
    };
    std::size_t files = 0;
    for (const auto& step : steps) {
        set_quantity(step.quantity);
        const run::RunEnd end = run(dir.path());
        EXPECT_EQ(end, step.made ? run::RunEnd::Complete : run::RunEnd::Refused) << status();
        if (!step.made) {
            EXPECT_EQ(status(), step.refusal);
        }
        // Only a run that was made adds a file; a refused one must leave the count as it was.
        files += step.made ? 1 : 0;
        EXPECT_EQ(code_files(dir.path()).size(), files) << "a refused run makes no file";
    }
    // Across all files the 100 lines are distinct, so the whole code space was issued once.
    std::set<std::string> all;
    for (const std::string& file : code_files(dir.path())) {
        for (const std::string& line : lines_of(read_file(file))) all.insert(line);
    }
    EXPECT_EQ(all.size(), 100u);
}

TEST_F(RunRegisterTest, NumbersAloneCannotBeIssuedTwice) {
    // With no zone selected a line is only its number, and the same settings can draw nothing new.
    for (const auto& zone : control::zones) controls.checks[std::string(zone.select)] = false;
    set_quantity(20);
    ASSERT_EQ(run(dir.path()), run::RunEnd::Complete);
    EXPECT_EQ(run(dir.path()), run::RunEnd::Refused);
    EXPECT_EQ(report.failure->kind, run::FailureKind::RegisterTaken);
    EXPECT_EQ(status(), "此设置的防伪码已登记过：批次 1 第 1 行");
    EXPECT_EQ(code_files(dir.path()).size(), 1u);
    // Numbers that overlap only further on: the run stops at the first registered line.
    controls.texts[std::string(control::sequence_start)] = "989";
    EXPECT_EQ(run(dir.path()), run::RunEnd::Failed);
    EXPECT_NE(status().find("无法登记防伪码（登记册拒绝登记"), std::string::npos) << status();
    // The Chinese status must not carry the register's English detail, so no Latin letter may
    // appear.
    EXPECT_EQ(status().find_first_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"),
              std::string::npos)
        << "the register's English detail stays out of a Chinese status: " << status();
    const std::vector<std::string> files = code_files(dir.path());
    ASSERT_EQ(files.size(), 2u);
    // The second run's file exists, but stays empty because its only chunk held a registered line.
    EXPECT_EQ(read_file(files[1]), "") << "the chunk holding a registered line is not written";
}

TEST_F(RunRegisterTest, UnusableRegisterRefusesTheRunBeforeAnyFile) {
    const struct {
        const char* name;
        void (*spoil)(const TempDir&);
        const char* reason;
    } cases[] = {
        {"key missing", [](const TempDir& d) { std::filesystem::remove(d / "register.key"); },
         "登记册密钥文件缺失"},
        {"not a database", [](const TempDir& d) { testing::write_file(d / "codes.db", "junk"); },
         "登记册文件已损坏"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        // The register is made first so its key file exists; each case then spoils one part of it.
        registry::open_or_make_register(folder / "codes.db");
        c.spoil(folder);
        // The database bytes are kept so the test can show that a refused run leaves them
        // untouched.
        const std::string before = read_file(folder / "codes.db");
        EXPECT_EQ(run(folder.path()), run::RunEnd::Refused);
        EXPECT_TRUE(status().starts_with("防伪码登记册无法使用：")) << status();
        EXPECT_NE(status().find(c.reason), std::string::npos) << status();
        // The register's own English reason is said in Chinese: only its location is Latin.
        std::string words = status();
        // The register's path is the only Latin text allowed, so it is cut out before checking for
        // letters.
        words.erase(words.find(folder / "codes.db"), (folder / "codes.db").size());
        EXPECT_EQ(words.find_first_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"),
                  std::string::npos)
            << status();
        EXPECT_TRUE(code_files(folder.path()).empty());
        EXPECT_EQ(read_file(folder / "codes.db"), before);
    }
}

// Each kind of register failure in Chinese words, with the register's location and none
// of its English detail; the English line keeps the register's own text.
TEST(RegisterFailureText, SaysTheKindInChineseAndKeepsTheDetailForEnglish) {
    using Kind = registry::RegisterError::Kind;
    // Each kind is checked in both the failed and the refused Chinese texts, then in English.
    const std::string where = "/srv/codes.db";
    const struct {
        Kind kind;
        std::string what;
        const char* words;
        // The Key kind names the key file, not the database, and Denied names no location.
        std::string location;  // in the Chinese line; empty: none named
    } cases[] = {
        {Kind::Busy, "register " + where + ": cannot write: database is locked", "正被其他程序占用",
         where},
        {Kind::Absent, "register " + where + ": no such file", "找不到登记册", where},
        {Kind::Corrupt, "register " + where + ": file is not a database", "已损坏", where},
        {Kind::Key, "register key /srv/register.key: cannot open (No such file or directory)",
         "密钥文件", "/srv/register.key"},
        {Kind::Io, "register " + where + ": cannot write: disk I/O error", "磁盘或网络出错", where},
        {Kind::Denied, "no unused code is left for line 7: the register holds every code",
         "拒绝登记", ""},
        {Kind::Version, "register " + where + ": made by a newer version of the program (schema 9)",
         "其他版本", where},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const registry::RegisterError error(c.kind, c.what);
        // 12 stands for the codes made before the failure; the English line must read "12 codes
        // made".
        for (const Text& status : {register_failed_text(error, 12), register_refused_text(error)}) {
            std::string chinese = platform::gbk_to_utf8(status);
            EXPECT_NE(chinese.find(c.words), std::string::npos) << chinese;
            if (!c.location.empty()) {
                const std::size_t at = chinese.find(c.location);
                ASSERT_NE(at, std::string::npos) << chinese;
                chinese.erase(at, c.location.size());
            }
            EXPECT_EQ(chinese.find_first_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"),
                      std::string::npos)
                << chinese;
        }
        // The English texts quote what() verbatim, inside the fixed wording.
        EXPECT_EQ(register_failed_text(error, 12, Language::English),
                  "failed: cannot register the codes (" + c.what + "), 12 codes made.");
        EXPECT_EQ(register_refused_text(error, Language::English),
                  "the register cannot be used: " + c.what);
    }
}

TEST_F(RunRegisterTest, RunWithoutTheRegisterMakesNone) {
    // A run without a register creates neither codes.db nor register.key, and its batch is 0.
    ASSERT_EQ(run(dir.path(), false), run::RunEnd::Complete);
    EXPECT_FALSE(std::filesystem::exists(dir / "codes.db"));
    EXPECT_FALSE(std::filesystem::exists(dir / "register.key"));
    EXPECT_EQ(report.batch, 0);
}

// Killed at any moment, a run leaves only lines the register holds; the next writer's
// recovery marks its batch interrupted and cuts a torn last line off its file.
TEST_F(RunRegisterTest, LinesOfARunKilledMidwayAreAllRegistered) {
    // Each stray is appended after the kill to act as a torn last line: none, one byte, and most
    // of a line.
    for (const std::string stray : {"", "o", "ok1234-567"}) {
        SCOPED_TRACE(stray.size());
        TempDir folder;
        // The controls are set before fork, so the child inherits secure mode and the huge
        // quantity.
        controls.checks[std::string(control::secure_random)] = true;
        // The quantity is large enough that the run is still writing when it is killed.
        set_quantity(50'000'000);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            run(folder.path());
            _exit(0);
        }
        std::string file;
        // The parent polls for up to 2000 × 5 ms, about 10 s, until the file passes 4,000,000
        // bytes.
        for (int wait = 0; wait < 2000; ++wait) {
            const auto files = code_files(folder.path());
            if (!files.empty() && std::filesystem::file_size(files[0]) > 4'000'000) {
                file = files[0];
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // SIGKILL gives the child no chance to finish its batch, so the batch is left open in the
        // register.
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        ASSERT_FALSE(file.empty()) << "the run wrote too little";
        if (!stray.empty()) {
            std::FILE* out = std::fopen(file.c_str(), "ab");
            std::fputs(stray.c_str(), out);
            std::fclose(out);
        }
        auto reg = registry::open_or_make_register(folder / "codes.db");
        // Recovery finds batch 1 dead, marks it Interrupted, and cuts the file back to its last
        // CRLF.
        EXPECT_EQ(reg->recover_dead_batches(), std::vector<std::int64_t>{1});
        const std::vector<registry::Batch> batches = reg->batches();
        ASSERT_EQ(batches.size(), 1u);
        EXPECT_EQ(batches[0].outcome, registry::Outcome::Interrupted);
        const std::string bytes = read_file(file);
        ASSERT_TRUE(bytes.ends_with("\r\n"));
        const std::vector<std::string> lines = lines_of(bytes);
        // The batch's line count equals the whole lines left in the file, whatever stray followed
        // them.
        EXPECT_EQ(batches[0].lines, static_cast<std::int64_t>(lines.size()));
        // The handle is released before expect_registered opens the register again.
        reg.reset();
        expect_registered(folder.path(), lines, 1);
    }
}

// A stop while a claimed chunk is being written: the run ends with whole lines in order,
// each registered under its own number, and the register holds no code it did not write.
TEST_F(RunRegisterTest, AStopMidRunLeavesWholeLinesAllRegistered) {
    for (const bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "secure" : "exact");
        TempDir folder;
        controls.checks[std::string(control::secure_random)] = secure;
        set_quantity(200'000);
        testing::RunSetup env = environment(folder.path());
        std::stop_source stop;
        int blocks = 0;
        // The write seam counts blocks and asks to stop at the 30th, within the second claim,
        // while that block is still written.
        env.services.write = [&](const platform::SharedFile& file, std::string_view bytes,
                                 const std::stop_token& token) {
            if (++blocks == 30) stop.request_stop();  // within the second claim
            return platform::write_lines(file, bytes, token);
        };
        ASSERT_EQ(testing::run_here(env, stop.get_token()).end, run::RunEnd::Stopped);
        const std::vector<std::string> files = code_files(folder.path());
        ASSERT_EQ(files.size(), 1u);
        const std::string bytes = read_file(files[0]);
        ASSERT_TRUE(bytes.ends_with("\r\n"));
        const std::vector<std::string> lines = lines_of(bytes);
        // The first claim, 1099 lines, is written whole before the stop.
        EXPECT_GE(lines.size(), 1099u);  // the first claim, written whole
        EXPECT_LT(lines.size(), 200'000u);
        for (std::size_t k = 0; k < lines.size(); ++k) {
            // "ok001000-…": the numbers run on from 1000 without a gap.
            ASSERT_EQ(std::stoll(lines[k].substr(2, lines[k].find('-') - 2)),
                      1000 + static_cast<long long>(k))
                << lines[k];
        }
        expect_registered(folder.path(), lines, 1);
        auto reg = registry::open_or_make_register(folder / "codes.db");
        const std::vector<registry::Batch> batches = reg->batches();
        ASSERT_EQ(batches.size(), 1u);
        EXPECT_EQ(batches[0].outcome, registry::Outcome::Stopped);
        EXPECT_EQ(batches[0].lines, static_cast<std::int64_t>(lines.size()));
        // The register holds exactly as many codes for this layout as the file has lines, so no
        // code was claimed but left unwritten.
        EXPECT_EQ(reg->codes_for_layout(register_layout_key(read_generation_settings(controls))),
                  static_cast<std::int64_t>(lines.size()));
    }
}

// Two processes register into one register at once, drawing the same exact lines: every
// line is issued once, and both batches are whole.
TEST_F(RunRegisterTest, TwoWritersNeverIssueACodeTwice) {
    // 1000 codes and 450 per writer: 900 fit, so both runs can complete even when they draw the
    // same lines.
    sequence_free(controls, 1, 3);  // three digits: 1000 codes
    set_quantity(450);
    pid_t children[2];
    for (pid_t& child : children) {
        child = fork();
        ASSERT_GE(child, 0);
        // Each child reports Complete through its exit status and leaves with _exit, not returning
        // into the test framework.
        if (child == 0) _exit(run(dir.path()) == run::RunEnd::Complete ? 0 : 1);
    }
    for (const pid_t child : children) {
        int status_code = 0;
        waitpid(child, &status_code, 0);
        EXPECT_TRUE(WIFEXITED(status_code) && WEXITSTATUS(status_code) == 0);
    }
    const std::vector<std::string> files = code_files(dir.path());
    ASSERT_EQ(files.size(), 2u) << "each run has a file of its own";
    std::set<std::string> all;
    auto reg = registry::open_or_make_register(dir / "codes.db");
    for (const std::string& file : files) {
        const std::vector<std::string> lines = lines_of(read_file(file));
        EXPECT_EQ(lines.size(), 450u);
        all.insert(lines.begin(), lines.end());
        // The first line's batch identifies the run; every line of its file must share that batch,
        // under numbers 1 to 450.
        const auto first = reg->look_up(reg->code_key().hash(lines.front()));
        ASSERT_TRUE(first.has_value());
        for (std::size_t k = 0; k < lines.size(); ++k) {
            const auto found = reg->look_up(reg->code_key().hash(lines[k]));
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(found->batch, first->batch);
            EXPECT_EQ(found->line, static_cast<std::int64_t>(k + 1));
        }
    }
    // 900 distinct lines across both files means neither writer issued a code the other took.
    EXPECT_EQ(all.size(), 900u);
    const std::vector<registry::Batch> batches = reg->batches();
    ASSERT_EQ(batches.size(), 2u);
    for (const registry::Batch& batch : batches) {
        EXPECT_EQ(batch.outcome, registry::Outcome::Complete);
        EXPECT_EQ(batch.lines, 450);
    }
}

}  // namespace
}  // namespace marvanel
