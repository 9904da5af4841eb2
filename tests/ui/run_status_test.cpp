// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/control_names.h"
#include "core/read_generation_settings.h"
#include "settings/stored_generation.h"
#include "tests/support/gbk.h"
#include "tests/ui/window_fixture.h"
#include "ui/run_status.h"

namespace marvanel {
namespace {

using testing::gbk;
using testing::WindowTest;

// The window's status line for each way a run ends, and what the desktop is given.
TEST(RunStatus, TheWindowWordsEachEnd) {
    // The full path the report carries, and below it the same file relative to the program folder
    // /p; the expected texts use `shown` when `beside_program` is true and the whole `file` when
    // it is false, as the "installed" case shows.
    const std::string file = "/p/data/key2012年2月26日14时13分12秒.txt";
    const std::string shown = "data/key2012年2月26日14时13分12秒.txt";
    // Builds a complete run of 3 codes in 2 seconds in which only the file size varies, so that
    // the cases can probe `ui::desktop_open_limit` from both sides.
    const auto complete = [&](std::uint64_t size) {
        return run::RunReport{.end = run::RunEnd::Complete, .quantity_text = "3", .quantity = 3,
                              .lines = 3, .seconds = 2, .file = file, .file_size = size};
    };
    // Builds a run of 1000 codes that failed or was refused for `failure`. `lines` stays 0 unless
    // a case passes it, as the failed write does with 206.
    const auto failed = [&](run::RunEnd end, run::Failure failure, std::int64_t lines = 0) {
        return run::RunReport{.end = end, .quantity_text = "1000", .quantity = 1000,
                              .lines = lines, .file = file, .failure = failure};
    };
    // Per case: `beside_program` is the third field of AppFolders, and `desktop_opens` is what the
    // fake shell returns. `handed_over` says whether the shell was called, and `status` is the
    // expected text before GBK encoding. Sizes show in MB with one decimal: 34,000 bytes gives 0.0
    // MB and 60,000 gives 0.1 MB. One byte over the open limit already reads 10.0 MB.
    // 1,288,490,189 bytes reads 1.2 GB, while 1000 × 1024 × 1024 stays 1000.0 MB.
    const struct {
        const char* name;
        run::RunReport report;
        bool beside_program;
        bool desktop_opens;
        bool handed_over;
        std::string status;
    } cases[] = {
        {"at the limit", complete(ui::desktop_open_limit), true, true, true,
         "生成3个防伪码，耗时：2秒。 文件：" + shown},
        {"one byte more", complete(ui::desktop_open_limit + 1), true, true, false,
         "生成3个防伪码，耗时：2秒。 文件 10.0 MB，未自动打开：" + shown},
        {"540 MB", complete(540ull * 1024 * 1024), true, true, false,
         "生成3个防伪码，耗时：2秒。 文件 540.0 MB，未自动打开：" + shown},
        {"the desktop cannot", complete(100), true, false, true,
         "生成3个防伪码，耗时：2秒。 桌面无法打开：" + shown},
        {"installed", complete(100), false, true, true, "生成3个防伪码，耗时：2秒。 文件：" + file},
        {"stopped",
         run::RunReport{.end = run::RunEnd::Stopped, .quantity_text = "1000", .quantity = 1000,
                        .lines = 299, .seconds = 2, .file = file},
         true, true, false, "未完成：已停止，" + shown + " 中有 299 个防伪码，耗时：2秒。"},
        {"a failed write",
         failed(run::RunEnd::Failed,
                {.kind = run::FailureKind::WriteFile,
                 .os_error = platform::OsError{"write", file, ENOSPC}},
                206),
         true, true, false, "生成失败：无法写入 " + file + "（磁盘已满），已写入 206 个防伪码"},
        {"data is a file",
         failed(run::RunEnd::Failed,
                {.kind = run::FailureKind::CreateFolder,
                 .os_error = platform::OsError{"mkdir", "/p/data", EEXIST}}),
         true, true, false, "生成失败：无法创建文件夹 /p/data（已有同名文件）"},
        {"no quantity", failed(run::RunEnd::Refused, {.kind = run::FailureKind::Quantity}), true,
         true, false, "生成数量须为 1 到 2147483647 之间的整数。"},
        {"too few codes",
         failed(run::RunEnd::Refused, {.kind = run::FailureKind::CodeSpace, .most = 100}), true,
         true, false, "此设置最多只能生成 100 个不重复的防伪码"},
        {"no room",
         failed(run::RunEnd::Refused, {.kind = run::FailureKind::Disk,
                                       .path = "/p",
                                       .needed = 34'000,
                                       .available = 60'000}),
         true, true, false, "磁盘空间不足：需要 0.0 MB，/p 可用 0.1 MB。"},
        {"no memory",
         failed(run::RunEnd::Refused, {.kind = run::FailureKind::Memory,
                                       .needed = 1'288'490'189,
                                       .available = 1000ull * 1024 * 1024}),
         true, true, false, "生成数量过大：检查重复需要 1.2 GB 内存，本机可用 1000.0 MB。"},
    };
    // SCOPED_TRACE tags any failure inside the loop with the case's name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh per case, so the count checked at the end covers only this case's calls to the
        // shell.
        std::vector<std::string> opened;
        RunServices services;
        // Returning `desktop_opens` lets "the desktop cannot" see a call that was made but failed.
        services.shell_open = [&](const std::string& path) {
            opened.push_back(path);
            return c.desktop_opens;
        };
        // Only a Complete report is offered to the desktop. Every other end is given Opened
        // without touching the shell, which is why all those cases expect `handed_over` false.
        const FileHandOff hand_off = c.report.end == run::RunEnd::Complete
                                         ? ui::hand_to_desktop(c.report, services)
                                         : FileHandOff::Opened;
        // The set.ini path and program folder sit under /p, so a file in /p/data is shown as
        // data/… when the program runs beside its folder.
        const platform::AppFolders folders{"/p/set.ini", "/p", c.beside_program};
        // `run_status_text` yields GBK bytes, so the expected UTF-8 text is converted before the
        // comparison.
        EXPECT_EQ(ui::run_status_text(c.report, folders, hand_off), gbk(c.status));
        // "at the limit" and "the desktop cannot" each call the shell once, even though the second
        // call fails. "one byte more" and "540 MB" never call it.
        EXPECT_EQ(opened.size(), c.handed_over ? 1u : 0u);
    }
}

// set.ini read straight gives the settings the window gives once it has loaded the file.
TEST_F(WindowTest, StoredSettingsEqualTheWindowsForStoredLayouts) {
    // The layouts are: an empty file, which gives the defaults; a full file with GBK prefixes and
    // [Sequence] split into two sections; hand-edited out-of-range or unreadable values; and one
    // touching part5 with a fractional length.
    const std::string layouts[] = {
        "",
        gbk("[Sequence]\r\nSeq=no\r\nPrefixContent=批次\r\nstart=-7\r\n"
            "[Connector]\r\nConnect=no\r\nContent=~\r\n[Thelettertype]\r\ntype=0\r\n"
            "[GenerationNumber]\r\nNumber= 50\r\n"
            "[part1]\r\nselect=no\r\nlong=3\r\ntype=1\r\nPrefix=yes\r\nPrefixContent=甲\r\n"
            "[part2]\r\nlong=40\r\ntype=2\r\nPrefix=yes\r\n"
            "[part3]\r\ntype=3\r\nPrefix=no\r\nPrefixContent=\r\n"
            "[Options]\r\nSecureRandom=no\r\nCheckCharacter=yes\r\nFileFormat=csv-utf8\r\n"
            "Register=no\r\n[Sequence]\r\nContinue=yes\r\n"),
        // Values a hand-edited file may hold: lists clamp them, numbers read what they can.
        "[Thelettertype]\r\ntype=7\r\n[GenerationNumber]\r\nNumber=12abc\r\n"
        "[Sequence]\r\nstart=2e3\r\nSeq=YES\r\n[Connector]\r\nConnect=yes\r\nContent=\r\n"
        "[part1]\r\nlong=99\r\ntype=abc\r\n[part2]\r\nlong=-3\r\ntype=-1\r\n"
        "[part4]\r\nlong=-2\r\ntype=9\r\nselect=maybe\r\n"
        "[Options]\r\nSecureRandom=maybe\r\nFileFormat=docx\r\nRegister=yes\r\n",
        "[Thelettertype]\r\ntype=-1\r\n[part5]\r\nlong=2.9\r\nPrefix=no\r\n",
    };
    for (const std::string& content : layouts) {
        SCOPED_TRACE(content);
        // The previous window is destroyed before its set.ini is replaced, so each layout is
        // loaded only by a freshly started window.
        window.reset();
        testing::write_file(dir / "set.ini", content);
        start();
        const Controls& controls = window->controls();
        // The direct parse of the file must equal what the controls hold after loading, including
        // the clamped and partly read values.
        EXPECT_TRUE(stored_generation_settings(content) == read_generation_settings(controls));
        EXPECT_EQ(stored_file_format(content), controls.selected_index(control::file_format));
        EXPECT_EQ(stored_register_codes(content), controls.checked(control::register_codes));
    }
}

}  // namespace
}  // namespace marvanel
