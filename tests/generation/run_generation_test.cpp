// SPDX-License-Identifier: MIT
#include "generation/run_generation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <regex>

#include "core/control_names.h"
#include "generation/browse_action.h"
#include "generation/report_words.h"
#include "generation/run_checks.h"
#include "tests/support/fake_window.h"
#include "tests/support/gbk.h"
#include "tests/support/run_here.h"
#include "tests/support/scripted_tick.h"
#include "tests/support/temp_dir.h"

namespace marvanel {
namespace {

using platform::ClockReading;
using testing::gbk;
using testing::read_file;
using testing::TempDir;

// The fixture hands out fake clock readings in turn and records every path given to shell_open. It
// answers with desktop_opens, so tests can make the desktop refuse.
class RunGenerationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::set_default_layout(controls);
        testing::set_tick(5000, 1);
    }

    testing::RunSetup environment() {
        RunServices services;
        // Each call takes the next reading, and once the list is used up it keeps returning the
        // last one. With the default two readings a run starts at 14:13:12 and ends at 14:13:14,
        // so it reports 2 seconds.
        services.now = [this] {
            return clock_readings.at(std::min(clock_reads++, clock_readings.size() - 1));
        };
        services.shell_open = [this](const std::string& path) {
            opened.push_back(path);
            return desktop_opens;
        };
        return testing::RunSetup{controls, dir.path(), random, services};
    }

    void run() {
        testing::RunSetup env = environment();
        report = testing::run_here(env);
    }

    // The text file a run makes under data, named from the first clock reading, such as
    // "2012年2月26日14时13分12秒".
    std::string code_path(const char* time_text) const {
        return dir.path() + "/data/key" + time_text + ".txt";
    }

    TempDir dir;
    testing::FakeControls controls = testing::fake_window();
    RandomSource random{testing::scripted_tick};
    std::vector<ClockReading> clock_readings{{2012, 2, 26, 14, 13, 12}, {2012, 2, 26, 14, 13, 14}};
    std::size_t clock_reads = 0;
    std::vector<std::string> opened;
    bool desktop_opens = true;
    run::RunReport report;
};

// The default layout gives 1000 codes starting at 1000. Each line is "ok", a four-digit number,
// "-", five digits, four "-dddd" groups and CRLF: 2 + 4 + 1 + 5 + 20 + 2 = 34 bytes.
TEST_F(RunGenerationTest, FirstRunCreatesFolderAndFile) {
    run();
    const std::string path = code_path("2012年2月26日14时13分12秒");
    ASSERT_TRUE(std::filesystem::is_regular_file(path));
    const std::string bytes = read_file(path);
    const std::regex line("ok(\\d{4})-\\d{5}(-\\d{4}){4}\r\n");
    int expected = 1000;
    // The position check makes the matches back to back: a gap or a stray byte would shift every
    // following line away from a multiple of 34.
    for (std::sregex_iterator it(bytes.begin(), bytes.end(), line), end; it != end; ++it) {
        EXPECT_EQ(it->position(), (expected - 1000) * 34);
        EXPECT_EQ(std::stoi((*it)[1]), expected++);
    }
    // After 1000 matches expected has counted from 1000 up to 2000.
    EXPECT_EQ(expected, 2000);
    EXPECT_EQ(bytes.size(), 1000u * 34);
    EXPECT_EQ(report.end, run::RunEnd::Complete);
    EXPECT_EQ(report.quantity_text, "1000");
    EXPECT_EQ(report.lines, 1000);
    EXPECT_EQ(report.seconds, 2);
    EXPECT_EQ(report.file, path);
    EXPECT_EQ(report.file_size, 1000u * 34);
    EXPECT_FALSE(report.failure);
    EXPECT_TRUE(opened.empty()) << "the front end hands the file on, not the run";
}

// Beside the program a file is named from there; elsewhere in full, with ~ for home.
TEST(ShownOutput, NamesTheFileAsAPersonReadsIt) {
    // shown_output takes the path, the program folder "/p", whether the file was made beside the
    // program, and the language. It shortens a path only when it is beside the program and under
    // "/p". It turns "-" into the words for standard output and shows the home folder as ~.
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    const struct {
        std::string path;
        bool beside_program;
        Language language;
        std::string shown;
    } cases[] = {
        {"/p/data/key1.txt", true, Language::Chinese, "data/key1.txt"},
        {"/p/data/key1.txt", false, Language::Chinese, "/p/data/key1.txt"},
        {"/q/codes.txt", true, Language::English, "/q/codes.txt"},
        {"-", true, Language::Chinese, "标准输出"},
        {"-", false, Language::English, "standard output"},
        {home + "/x/data/key1.txt", false, Language::English, "~/x/data/key1.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shown_output(c.path, "/p", c.beside_program, c.language), c.shown) << c.path;
    }
}

// The accepted and refused texts: leading spaces, trailing letters and an exponent are accepted,
// while a fraction, zero, negatives, empty text and anything above 2147483647 are refused.
// 4294968296 is 2^32 + 1000, so it must be refused rather than wrapped.
TEST(QuantityCheck, WholeNumbersFromOneToInt32Max) {
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {
        {"1000", true},   {" 50", true},         {"2147483647", true},
        {"2e3", true},    {"12abc", true},       {"0", false},
        {"-1", false},    {"", false},           {"abc", false},
        {"12.5", false},  {"2147483648", false}, {"4294968296", false},  // wraps to 1000 in 32 bits
        {"1e300", false},
    };
    for (const auto& c : cases) EXPECT_EQ(quantity_accepted(c.text), c.accepted) << c.text;
}

// Every refused quantity ends the run before the data folder exists and before anything is handed
// to the desktop.
TEST_F(RunGenerationTest, RefusedQuantityMakesNoFolderAndSaysWhatIsAccepted) {
    for (const char* quantity : {"0", "-5", "abc", "", "4294968296"}) {
        controls.texts[std::string(control::quantity)] = quantity;
        run();
        EXPECT_EQ(report.end, run::RunEnd::Refused) << quantity;
        ASSERT_TRUE(report.failure) << quantity;
        EXPECT_EQ(report.failure->kind, run::FailureKind::Quantity) << quantity;
        EXPECT_FALSE(std::filesystem::exists(dir / "data")) << quantity;
        EXPECT_TRUE(opened.empty());
    }
}

// All three runs read the same midnight clock. The expected names carry only the date, and the
// second and third runs in that second get the suffixes -2 and -3 instead of appending. Starting
// the sequence at 0 gives one-digit numbers, so the prefixes tell the files apart.
TEST_F(RunGenerationTest, RunsInOneSecondEachGetAFileOfTheirOwn) {
    controls.texts[std::string(control::sequence_start)] = "0";
    controls.texts[std::string(control::quantity)] = "3";
    clock_readings = {{2012, 2, 26, 0, 0, 0}};
    run();
    controls.texts[std::string(control::sequence_prefix)] = "second";
    controls.texts[std::string(control::quantity)] = " 2";
    run();
    controls.texts[std::string(control::sequence_prefix)] = "third";
    controls.texts[std::string(control::quantity)] = "1";
    run();
    const struct {
        const char* name;
        const char* lines;
    } files[] = {{"2012年2月26日", "(ok\\d-[^\r]*\r\n){3}"},
                 {"2012年2月26日-2", "(second\\d-[^\r]*\r\n){2}"},
                 {"2012年2月26日-3", "(third\\d-[^\r]*\r\n){1}"}};
    for (const auto& file : files) {
        const std::string bytes = read_file(code_path(file.name));
        EXPECT_TRUE(std::regex_match(bytes, std::regex(file.lines))) << file.name << ": " << bytes;
    }
    EXPECT_EQ(report.file, code_path("2012年2月26日-3"));
    EXPECT_EQ(report.seconds, 0);
}

// The run's file already exists under the name it will choose, so the new line goes after
// "old\r\n" instead of replacing it.
TEST_F(RunGenerationTest, ExistingContentIsKept) {
    std::filesystem::create_directory(dir / "data");
    testing::write_file(code_path("2012年2月26日14时13分12秒"), "old\r\n");
    controls.texts[std::string(control::quantity)] = "1";
    run();
    EXPECT_EQ(read_file(code_path("2012年2月26日14时13分12秒")).substr(0, 5), "old\r\n");
}

TEST_F(RunGenerationTest, ClockSteppingBackShowsTheExactDifference) {
    // A second reading of 14:13:07 after 14:13:12 must come out as 7 - 12 = -5 seconds, not be
    // clamped.
    clock_readings = {{2012, 2, 26, 14, 13, 12}, {2012, 2, 26, 14, 13, 7}};
    controls.texts[std::string(control::quantity)] = "1";
    run();
    EXPECT_EQ(report.seconds, -5);
}

// When data is a regular file, the folder cannot be made (EEXIST), the file is left intact and no
// line is counted. The tick still standing at 5000 shows that no random draw was made.
TEST_F(RunGenerationTest, DataAsARegularFileIsReported) {
    testing::write_file(dir / "data", "not a folder");
    run();
    EXPECT_EQ(report.end, run::RunEnd::Failed);
    ASSERT_TRUE(report.failure && report.failure->os_error);
    EXPECT_EQ(report.failure->kind, run::FailureKind::CreateFolder);
    EXPECT_EQ(report.failure->os_error->path, dir / "data");
    EXPECT_EQ(report.failure->os_error->code, EEXIST);
    EXPECT_EQ(report.lines, 0);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(read_file(dir / "data"), "not a folder");
    EXPECT_EQ(testing::tick_now, 5000u);  // no line was made for a file that is not there
}

// The third write puts down 7 whole lines and 20 bytes of the 8th, then reports ENOSPC. With
// blocks of 99 and 100 lines, 99 + 100 + 7 = 206 lines are counted. The file must hold exactly 206
// * 34 = 7004 bytes, so the torn 20 bytes are not left behind.
TEST_F(RunGenerationTest, AFailedWriteEndsTheRunAndLeavesOnlyWholeLines) {
    // The disk fills in the middle of the third block's 8th line; room comes back later.
    int attempts = 0;
    testing::RunSetup env = environment();
    env.services.write = [&](const platform::SharedFile& file, std::string_view bytes,
                             const std::stop_token& stop) {
        if (++attempts != 3) return platform::write_lines(file, bytes, stop);
        const platform::Written part = platform::write_lines(file, bytes.substr(0, 7 * 34 + 20), stop);
        return platform::Written{part.bytes, platform::OsError{"write", file.path(), ENOSPC}};
    };
    report = testing::run_here(env);
    EXPECT_EQ(report.end, run::RunEnd::Failed);
    const std::string path = code_path("2012年2月26日14时13分12秒");
    ASSERT_TRUE(report.failure && report.failure->os_error);
    EXPECT_EQ(report.failure->kind, run::FailureKind::WriteFile);
    EXPECT_EQ(report.failure->os_error->path, path);
    EXPECT_EQ(report.failure->os_error->code, ENOSPC);
    EXPECT_EQ(report.lines, 206);
    EXPECT_EQ(attempts, 3);  // nothing is written after the failure
    EXPECT_EQ(read_file(path).size(), (99u + 100 + 7) * 34);
    EXPECT_TRUE(opened.empty());
}

TEST_F(RunGenerationTest, UnwritableRunDirectoryIsReported) {
    // The folder is made read-only so that creating data under it fails with EACCES.
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    // Root ignores permissions, so the run is made in a child that gives up root first.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && setuid(65534) != 0) _exit(3);
            testing::RunSetup env = environment();
            report = testing::run_here(env);
            const bool reported = report.end == run::RunEnd::Failed && report.failure &&
                                  report.failure->kind == run::FailureKind::CreateFolder &&
                                  report.failure->os_error->code == EACCES;
            _exit(reported && opened.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// open_data_folder makes the data folder if needed and hands it to the desktop with a trailing
// slash. On success it leaves the status line untouched.
TEST_F(RunGenerationTest, BrowseCreatesTheFolderAndHandsItOn) {
    testing::RunSetup env = environment();
    EXPECT_TRUE(open_data_folder(env.data_parent, env.services, controls));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "data"));
    EXPECT_EQ(opened, std::vector<std::string>{dir.path() + "/data/"});
    EXPECT_TRUE(controls.status_history.empty());
}

// When the desktop refuses, the status names the folder in GBK. A path that does not exist is
// reported the same way without shell_open being called at all, using the shown name given by the
// caller.
TEST_F(RunGenerationTest, AFolderTheDesktopCannotOpenIsNamed) {
    desktop_opens = false;
    testing::RunSetup env = environment();
    EXPECT_FALSE(open_data_folder(env.data_parent, env.services, controls));
    EXPECT_EQ(controls.status, gbk("桌面无法打开：" + dir.path() + "/data/"));
    // A path that is not there is never handed on, and says so all the same.
    desktop_opens = true;
    opened.clear();
    EXPECT_FALSE(open_in_desktop(dir / "gone.md", "gone.md", env.services, controls));
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(controls.status, gbk("桌面无法打开：gone.md"));
}

}  // namespace
}  // namespace marvanel

namespace marvanel {
namespace {

// Reuses RunGenerationTest's fake clock, desktop and file helpers for runs that must stop before
// making anything.
class RunRefusalTest : public RunGenerationTest {};

// Each case breaks one limit and expects its numbers in the refusal. With the sequence off and
// only zone 0 at length index 2 (two digits), 100 codes exist, so 101 are refused. With no zone
// there is one possible line. 1000 lines of 34 bytes need 34,000 plus an equal margin, which
// exceeds 60,000. The repeat check for 100,000,000 codes is estimated near 1.2e9 bytes, about 12
// bytes a code, against mb(1000) = 1,048,576,000.
TEST_F(RunRefusalTest, RefusedBeforeAnythingIsMade) {
    const auto mb = [](std::uint64_t n) { return n * 1024 * 1024; };
    const struct {
        const char* name;
        std::function<void(testing::FakeControls&, RunServices&)> arrange;
        run::Failure refusal;
    } cases[] = {
        {"two digits give 100 lines",
         [](testing::FakeControls& c, RunServices&) {
             c.checks[std::string(control::sequence_on)] = false;
             for (int n = 1; n < 5; ++n) c.checks[std::string(control::zones[n].select)] = false;
             c.indexes[std::string(control::zones[0].length)] = 2;  // "2"
             c.texts[std::string(control::quantity)] = "101";
         },
         {.kind = run::FailureKind::CodeSpace, .most = 100}},
        {"no zone gives one line",
         [](testing::FakeControls& c, RunServices&) {
             c.checks[std::string(control::sequence_on)] = false;
             for (const auto& zone : control::zones) c.checks[std::string(zone.select)] = false;
             c.texts[std::string(control::quantity)] = "2";
         },
         {.kind = run::FailureKind::CodeSpace, .most = 1}},
        {"a disk with too little room",
         [&](testing::FakeControls&, RunServices& s) {
             // 34,000 bytes of lines and as much again do not fit in 60,000.
             s.free_disk = [&](const std::string&) { return std::optional<std::uint64_t>(60'000); };
         },
         {.kind = run::FailureKind::Disk, .path = dir.path(), .needed = 34'000, .available = 60'000}},
        {"a repeat check beyond the free memory",
         [&](testing::FakeControls& c, RunServices& s) {
             c.checks[std::string(control::sequence_on)] = false;
             c.texts[std::string(control::quantity)] = "100000000";
             s.free_memory = [&] { return std::optional<std::uint64_t>(mb(1000)); };
         },
         {.kind = run::FailureKind::Memory, .needed = 1'200'000'000, .available = mb(1000)}},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh window with the default layout, so one case's changes never reach
        // the next.
        testing::FakeControls window = testing::fake_window();
        testing::set_default_layout(window);
        testing::RunSetup env = environment();
        // Rebuilt around the fresh window but keeping the fixture's services, so arrange changes
        // only this case's controls and services.
        testing::RunSetup here{window, env.data_parent, env.random, env.services};
        c.arrange(window, here.services);
        report = testing::run_here(here);
        EXPECT_EQ(report.end, run::RunEnd::Refused) << c.name;
        ASSERT_TRUE(report.failure) << c.name;
        const run::Failure& f = *report.failure;
        EXPECT_EQ(f.kind, c.refusal.kind) << c.name;
        EXPECT_EQ(f.most, c.refusal.most) << c.name;
        EXPECT_EQ(f.path, c.refusal.path) << c.name;
        EXPECT_EQ(f.available, c.refusal.available) << c.name;
        // Memory is measured in the table's own units: within a tenth of the estimate.
        EXPECT_NEAR(static_cast<double>(f.needed), static_cast<double>(c.refusal.needed),
                    static_cast<double>(c.refusal.needed) / 10.0) << c.name;
        EXPECT_FALSE(std::filesystem::exists(dir / "data")) << c.name;
    }
    EXPECT_TRUE(opened.empty());
}

TEST_F(RunRefusalTest, DiskCheckCountsTheWholeFile) {
    // Every line is as wide as the widest number: 2 + 7 + 1 + 5 + 20 + 2 = 37 bytes. That makes
    // 1,000,000 lines exactly 37,000,000 bytes, which exceeds the 32 MiB cap, so the margin is
    // disk_margin_bytes.
    controls.texts[std::string(control::quantity)] = "1000000";  // up to 1000999: 37 bytes a line
    testing::RunSetup env = environment();
    env.services.free_disk = [](const std::string&) {
        return std::optional<std::uint64_t>(37'000'000 + disk_margin_bytes - 1);
    };
    report = testing::run_here(env);
    ASSERT_TRUE(report.failure);
    EXPECT_EQ(report.failure->kind, run::FailureKind::Disk);
    // The refusal reports the file's own size as needed, without the margin.
    EXPECT_EQ(report.failure->needed, 37'000'000u);
    env.services.free_disk = [](const std::string&) {
        return std::optional<std::uint64_t>(37'000'000 + disk_margin_bytes);
    };
    report = testing::run_here(env);
    EXPECT_EQ(report.end, run::RunEnd::Complete);
    EXPECT_EQ(report.file_size, 37'000'000u);
}

// The margin equals the file's size up to 32 MiB (33,554,432 bytes) and stays at 32 MiB beyond
// that, so 1 GiB still gets 32 MiB.
TEST(DiskMargin, AsMuchAgainAsTheFileUpTo32MiB) {
    const struct {
        std::uint64_t file;
        std::uint64_t margin;
    } cases[] = {
        {0, 0}, {40, 40}, {8u << 20, 8u << 20}, {32u << 20, 32u << 20}, {1u << 30, 32u << 20},
    };
    for (const auto& c : cases) EXPECT_EQ(disk_margin(c.file), c.margin) << c.file;
}

TEST_F(RunRefusalTest, AOneCodeRunFitsOnANearlyFullDisk) {
    // An 8 MiB file system with 100 bytes left: one 34-byte line and as much again fit.
    controls.texts[std::string(control::quantity)] = "1";
    testing::RunSetup env = environment();
    env.services.free_disk = [](const std::string&) { return std::optional<std::uint64_t>(100); };
    EXPECT_EQ(testing::run_here(env).end, run::RunEnd::Complete);
    env.services.free_disk = [](const std::string&) { return std::optional<std::uint64_t>(67); };
    report = testing::run_here(env);
    EXPECT_EQ(report.end, run::RunEnd::Refused);
    ASSERT_TRUE(report.failure);
    EXPECT_EQ(report.failure->kind, run::FailureKind::Disk);
}

TEST_F(RunRefusalTest, DiskCheckCountsTheFileInTheFormItIsWritten) {
    // "批次" is 4 bytes in GBK and 6 in UTF-8; LF line ends are 1 byte.
    controls.texts[std::string(control::sequence_prefix)] = gbk("批次");
    controls.texts[std::string(control::quantity)] = "1000";
    // Each line is 37 bytes, so 1000 lines are 37,000 bytes and the margin is another 37,000. The
    // first run gets 73,999 bytes and is refused; the second gets 74,000 and fits.
    constexpr std::uint64_t written =
        1000 * (6 + 4 + 1 + 25 + 1);  // prefix, number, "-", zones, LF
    for (const std::uint64_t free :
         {written + disk_margin(written) - 1, written + disk_margin(written)}) {
        testing::RunSetup env = environment();
        // This form makes the run write UTF-8 with LF line ends, as the checks on the first 11
        // bytes and on the missing '\r' show.
        env.form = {true, true};
        env.services.free_disk = [free](const std::string&) {
            return std::optional<std::uint64_t>(free);
        };
        testing::run_here(env);
    }
    const std::string bytes = read_file(code_path("2012年2月26日14时13分12秒"));
    EXPECT_EQ(bytes.size(), written);  // the first run was refused, the second fitted exactly
    // "批次" in UTF-8 is 6 bytes, and "1000-" adds 5, giving 11.
    EXPECT_EQ(bytes.substr(0, 11), "批次1000-");
    EXPECT_EQ(bytes.find('\r'), std::string::npos);
}

// The stop is requested during the third write, yet that block is still written whole. The run
// ends Stopped with 99 + 100 + 100 = 299 lines, 299 * 34 = 10,166 bytes, a CRLF at the end and no
// failure.
TEST_F(RunRefusalTest, AStoppedRunLeavesWholeLinesAndTheTrueCount) {
    controls.texts[std::string(control::quantity)] = "1000";
    testing::RunSetup env = environment();
    std::stop_source stop;
    int blocks = 0;
    env.services.write = [&](const platform::SharedFile& file, std::string_view bytes,
                             const std::stop_token& token) {
        if (++blocks == 3) stop.request_stop();  // the user clicks stop here
        return platform::write_lines(file, bytes, token);
    };
    report = testing::run_here(env, stop.get_token());
    EXPECT_EQ(report.end, run::RunEnd::Stopped);
    const std::string bytes = read_file(code_path("2012年2月26日14时13分12秒"));
    EXPECT_EQ(bytes.size(), 299u * 34);  // blocks of 99, 100 and 100 lines
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    EXPECT_EQ(report.lines, 299);
    EXPECT_EQ(report.seconds, 2);
    EXPECT_EQ(report.file, code_path("2012年2月26日14时13分12秒"));
    EXPECT_FALSE(report.failure);
    EXPECT_TRUE(opened.empty());
}

}  // namespace
}  // namespace marvanel

namespace marvanel {
namespace {

// Two programs in one folder start a run in the same second: both write the same file.
TEST_F(RunGenerationTest, TwoProcessesAppendingToOneFileLoseAndTearNothing) {
    // Both children append to one named file at once, each with its own prefix. The file must hold
    // every line of both runs exactly once, none torn or interleaved. Numbers 1000 to 200999 are
    // padded to six digits, so each line is 2 + 6 + 26 + 2 = 36 bytes and the file 2 * 200,000 *
    // 36 = 14,400,000 bytes.
    constexpr int lines_each = 200'000;
    const char* prefixes[] = {"AA", "BB"};
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        // The child works on its own copy of the fixture. _exit ends it without running the
        // parent's test teardown or exit handlers, and the run's result is passed back only
        // through the exit code.
        if (children[c] == 0) {
            controls.texts[std::string(control::sequence_prefix)] = prefixes[c];
            controls.texts[std::string(control::quantity)] = std::to_string(lines_each);
            testing::RunSetup env = environment();
            env.output_path = dir / "shared.txt";  // a file the user names is appended to
            _exit(testing::run_here(env).end == run::RunEnd::Complete ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string bytes = read_file(dir / "shared.txt");
    // Each line: prefix, 6-digit number (1000 to 200999), then 5 + 4 * 4 digits and connectors.
    constexpr std::size_t line_bytes = 2 + 6 + 26 + 2;
    ASSERT_EQ(bytes.size(), 2u * lines_each * line_bytes);
    std::vector<int> seen[2] = {std::vector<int>(lines_each), std::vector<int>(lines_each)};
    // Lines are read at a fixed 36-byte stride. A torn or interleaved line would put something
    // other than "AA" or "BB" at a line start, or something other than CRLF at a line end.
    for (std::size_t at = 0; at < bytes.size(); at += line_bytes) {
        const std::string_view line(bytes.data() + at, line_bytes);
        const int c = line.substr(0, 2) == "AA" ? 0 : line.substr(0, 2) == "BB" ? 1 : -1;
        ASSERT_NE(c, -1) << "torn line at " << at << ": " << line;
        ASSERT_EQ(line.substr(line_bytes - 2), "\r\n") << at;
        // The six digits after the prefix, minus 1000, index that prefix's counts from 0 to
        // 199,999.
        ++seen[c][std::stoi(std::string(line.substr(2, 6))) - 1000];
    }
    for (int c = 0; c < 2; ++c) {
        // There are lines_each slots and lines_each lines per prefix, so every slot counting
        // exactly 1 means each number was written once and none was lost or repeated.
        EXPECT_EQ(std::count(seen[c].begin(), seen[c].end(), 1), lines_each) << prefixes[c];
    }
}

}  // namespace
}  // namespace marvanel
