// SPDX-License-Identifier: MIT
#include "run/run_generation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <regex>

#include "core/control_names.h"
#include "run/code_file.h"
#include "tests/support/fake_window.h"
#include "tests/support/gbk.h"
#include "tests/support/scripted_tick.h"
#include "tests/support/temp_dir.h"

namespace marvanel {
namespace {

using platform::ClockReading;
using testing::gbk;
using testing::read_file;
using testing::TempDir;

// GBK-encoded sentence that every successful run appends after its timing text in the status line.
const std::string contact = gbk(" 防伪码已保存在程序目录的 data 文件夹中。");

// Each test gets its own temporary run directory, fake window controls, the scripted tick and a
// scripted wall clock, and it records every path handed to the shell instead of opening it.
class RunGenerationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::set_default_layout(controls);
        // Resets the scripted tick so every test starts from the same sequence;
        // PauseLastsMoreThanTenTicks sets its own.
        testing::set_tick(5000, 1);
    }

    RunEnvironment environment() {
        RunServices services;
        services.tick = testing::scripted_tick;
        // Returns the readings in order and then keeps repeating the last one. With the two
        // default readings, the first call gets 14:13:12 and every later call gets 14:13:14, so
        // the run reports 2 seconds.
        services.now = [this] {
            return clock_readings.at(std::min(clock_reads++, clock_readings.size() - 1));
        };
        services.shell_open = [this](const std::string& path) { opened.push_back(path); };
        return RunEnvironment{controls, dir.path(), random, services};
    }

    // A fresh environment is built for each call, but clock_reads lives in the fixture. A second
    // run therefore continues from where the clock left off.
    void run() {
        RunEnvironment env = environment();
        run_generation(env);
    }

    // The name is "key" plus the time text. The tests show that zero trailing fields are dropped:
    // 14:13:12 keeps the seconds, 14:00:00 ends at the hour, and 00:00:00 leaves only the date.
    std::string code_path(const char* time_text) const {
        return dir.path() + "/data/key" + time_text + ".txt";
    }

    TempDir dir;
    testing::FakeControls controls = testing::fake_window();
    RandomSource random{testing::scripted_tick};
    std::vector<ClockReading> clock_readings{{2012, 2, 26, 14, 13, 12}, {2012, 2, 26, 14, 13, 14}};
    std::size_t clock_reads = 0;
    std::vector<std::string> opened;
};

// With the default controls, one run writes 1000 lines numbered 1000 through 1999.
TEST_F(RunGenerationTest, FirstRunCreatesFolderAndFile) {
    run();
    const std::string path = code_path("2012年2月26日14时13分12秒");
    ASSERT_TRUE(std::filesystem::is_regular_file(path));
    const std::string bytes = read_file(path);
    // Each line is "ok", a 4-digit sequence number, 5 digits, four 4-digit groups and CRLF:
    // 2+4+1+5+4*5+2 = 34 bytes.
    const std::regex line("ok(\\d{4})-\\d{5}(-\\d{4}){4}\r\n");
    int expected = 1000;
    for (std::sregex_iterator it(bytes.begin(), bytes.end(), line), end; it != end; ++it) {
        // Each match must start exactly 34 bytes after the previous one. Together with the size
        // check, this leaves no room for gaps or extra bytes.
        EXPECT_EQ(it->position(), (expected - 1000) * 34);
        EXPECT_EQ(std::stoi((*it)[1]), expected++);
    }
    EXPECT_EQ(expected, 2000);
    EXPECT_EQ(bytes.size(), 1000u * 34);
    EXPECT_EQ(controls.status_history.front(), gbk("1000个防伪码生成中…………"));
    EXPECT_EQ(controls.status, gbk("生成1000个防伪码,耗时：2秒。") + contact);
    EXPECT_EQ(opened, std::vector<std::string>{path});
    EXPECT_GE(controls.events_handled, 1);
}

TEST_F(RunGenerationTest, PauseLastsMoreThanTenTicks) {
    testing::set_tick(0, 1);
    controls.on_handle_events = [] {};
    pause_for_repaint(controls, testing::scripted_tick);
    EXPECT_EQ(controls.events_handled, 11);  // ticks 1..11 read after each pass; 11 > 10 stops
}

// Zero, negative and non-numeric quantities all write no lines, yet the status echoes the quantity
// text as typed.
TEST_F(RunGenerationTest, QuantityWithoutLinesCreatesAnEmptyFile) {
    for (const char* quantity : {"0", "-5", "abc"}) {
        controls.texts[std::string(control::quantity)] = quantity;
        // Resetting the clock makes each pass read 14:00:00 twice, giving 0 seconds and the same
        // file. The file stays empty even though it is reused.
        clock_reads = 0;
        clock_readings = {{2012, 2, 26, 14, 0, 0}, {2012, 2, 26, 14, 0, 0}};
        run();
        const std::string path = code_path("2012年2月26日14时");
        EXPECT_EQ(read_file(path), "") << quantity;
        EXPECT_EQ(controls.status, gbk("生成") + quantity + gbk("个防伪码,耗时：0秒。") + contact);
        EXPECT_EQ(opened.back(), path);
    }
}

// A single reading makes every clock call return the same time. Both runs therefore name the same
// file, and the second run appends to it.
TEST_F(RunGenerationTest, RunsInOneSecondAppendToOneFile) {
    controls.texts[std::string(control::sequence_start)] = "0";
    controls.texts[std::string(control::quantity)] = "3";
    clock_readings = {{2012, 2, 26, 0, 0, 0}};
    run();
    // The second run's lines take their prefix from the sequence_prefix field instead of "ok". Its
    // quantity " 2" still yields two lines and is echoed with its space.
    controls.texts[std::string(control::sequence_prefix)] = "second";
    controls.texts[std::string(control::quantity)] = " 2";
    run();
    const std::string bytes = read_file(code_path("2012年2月26日"));
    const std::regex both("(ok\\d-[^\r]*\r\n){3}(second\\d-[^\r]*\r\n){2}");
    EXPECT_TRUE(std::regex_match(bytes, both)) << bytes;
    EXPECT_EQ(controls.status, gbk("生成 2个防伪码,耗时：0秒。") + contact);
}

// A file that already exists for that time is appended to, not truncated.
TEST_F(RunGenerationTest, ExistingContentIsKept) {
    std::filesystem::create_directory(dir / "data");
    testing::write_file(code_path("2012年2月26日14时13分12秒"), "old\r\n");
    controls.texts[std::string(control::quantity)] = "1";
    run();
    EXPECT_EQ(read_file(code_path("2012年2月26日14时13分12秒")).substr(0, 5), "old\r\n");
}

// Elapsed time is end minus start with no clamping: 7 − 12 = −5 seconds.
TEST_F(RunGenerationTest, ClockSteppingBackShowsTheExactDifference) {
    clock_readings = {{2012, 2, 26, 14, 13, 12}, {2012, 2, 26, 14, 13, 7}};
    controls.texts[std::string(control::quantity)] = "1";
    run();
    EXPECT_EQ(controls.status, gbk("生成1个防伪码,耗时：-5秒。") + contact);
}

TEST_F(RunGenerationTest, DataAsARegularFileIsReported) {
    // A regular file named data blocks folder creation. The error text carries the folder path and
    // the system message, nothing is opened and the file's content is untouched.
    testing::write_file(dir / "data", "not a folder");
    run();
    const std::string expected =
        gbk("生成失败：无法创建文件夹 ") + dir.path() + "/data (File exists)";
    EXPECT_EQ(controls.status, expected);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(read_file(dir / "data"), "not a folder");
}

TEST_F(RunGenerationTest, FailingWriteIsReportedAndLaterBlocksStillTried) {
    int attempts = 0;
    RunEnvironment env = environment();
    // Every append fails with ENOSPC. The status still names the code file, and nothing is handed
    // to the shell.
    env.services.append = [&](const platform::SharedFile& file, std::string_view) {
        ++attempts;
        return platform::Outcome(platform::OsError{"write", file.path(), ENOSPC});
    };
    run_generation(env);
    const std::string path = code_path("2012年2月26日14时13分12秒");
    EXPECT_EQ(controls.status, gbk("生成失败：无法写入 " + path) + " (No space left on device)");
    EXPECT_EQ(attempts, 11);  // every block of 1000 lines is still tried
    EXPECT_TRUE(opened.empty());
}

TEST_F(RunGenerationTest, UnwritableRunDirectoryIsReported) {
    // Making the run directory read-only makes creating data fail with a permission error.
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    // Root ignores permissions, so the run is made in a child that gives up root first.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && setuid(65534) != 0) _exit(3);
            RunEnvironment env = environment();
            run_generation(env);
            const bool reported =
                controls.status.rfind(gbk("生成失败：无法创建文件夹 ") + dir.path(), 0) == 0 &&
                controls.status.find("(Permission denied)") != std::string::npos;
            _exit(reported && opened.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Browsing creates the data folder when needed and hands its path, with a trailing slash, to the
// shell without touching the status line.
TEST_F(RunGenerationTest, BrowseCreatesTheFolderAndHandsItOn) {
    RunEnvironment env = environment();
    open_data_folder(env);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "data"));
    EXPECT_EQ(opened, std::vector<std::string>{dir.path() + "/data/"});
    EXPECT_TRUE(controls.status_history.empty());
}

}  // namespace
}  // namespace marvanel
