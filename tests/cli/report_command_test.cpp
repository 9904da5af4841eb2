// SPDX-License-Identifier: MIT
// `marvanel reports`, run as the real executable over a register of the test's own.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "registry/open_register.h"
#include "tests/support/program_result.h"
#include "tests/support/temp_dir.h"

namespace marvanel {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;
using Result = testing::ProgramResult;

// Runs the built marvanel executable through a shell against a register kept in the test's own
// temporary directory, and checks the exit code, text output and JSON output of the `reports`
// command. Each run sends stdout and stderr to files in that directory and reads them back into a
// ProgramResult. The test first runs against a register that does not exist yet, then creates one
// with `register init`. It then opens the register in-process to add a batch, claimed codes and
// two reports, and runs the command again to compare the newest-first listings in English, Chinese
// and JSON.
class ReportCommand : public ::testing::Test {
  protected:
    Result run(const std::string& args, const char* lang = "C.UTF-8") {
        // The environment drops DISPLAY, WAYLAND_DISPLAY and LANGUAGE and sets only LC_ALL, so the
        // caller's display and language settings do not reach the run and `lang` alone picks the
        // locale. Stdin comes from /dev/null, so the program never waits for typed input.
        const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u LANGUAGE LC_ALL=" +
                                    std::string(lang) + " " + MARVANEL_EXECUTABLE + " " + args +
                                    " --register " + dir / "codes.db" + " >" + dir / "out" +
                                    " 2>" + dir / "err" + " </dev/null";
        // std::system returns a wait status, not the exit code, so it is decoded with the wait
        // macros on the next line.
        const int status = std::system(command.c_str());
        // A run that did not exit normally, for example one killed by a signal, gives -1, which no
        // test expects as an exit code.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(dir / "out"),
                read_file(dir / "err")};
    }
    // Holds codes.db, out and err. Each run overwrites out and err, so a Result must be read
    // before the next run.
    TempDir dir;
};

// Formats the 64-bit hash as 16 lowercase hex digits with leading zeros, the form the JSON
// code_hash field is expected to take; 255 gives "00000000000000ff". The buffer holds 16 digits
// plus the terminator.
std::string hex(registry::CodeHash hash) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, hash);
    return text;
}

TEST_F(ReportCommand, ListsTheReportsNewestFirstForPeopleAndScripts) {
    // codes.db does not exist before `register init`, and the command must fail with 1 rather than
    // create the register.
    EXPECT_EQ(run("reports").exit_code, 1) << "no register: nothing made, nothing listed";
    ASSERT_EQ(run("register init").exit_code, 0);
    EXPECT_EQ(run("reports").out, "no reports yet\n");
    // The same empty-register case under a Chinese locale must print the translated message.
    EXPECT_EQ(run("reports", "zh_CN.UTF-8").out, "尚无举报\n");
    EXPECT_EQ(run("reports --json").out, "[]\n");

    // Both hashes are declared outside the block so they are still in scope when the expected
    // output is built after the register handle is gone.
    registry::CodeHash genuine = 0;
    registry::CodeHash fake = 0;
    {
        // The block scope ends the register handle before the executable opens the same file.
        auto reg = registry::open_or_make_register(dir / "codes.db");
        // The hashes come from this register's own code_key, so they match what the program prints
        // for these codes.
        genuine = reg->code_key().hash("GOOD-2");
        fake = reg->code_key().hash("FAKE-1");
        const std::int64_t batch = reg->begin_batch(
            {.started_at = "2026-12-13T06:00:00+08:00", .mode = "secure", .layout = "L",
             .layout_key = "k", .quantity = 2, .file_path = "/tmp/k.txt", .host = "h"});
        const registry::ClaimedCode codes[] = {{reg->code_key().hash("GOOD-1"), 1}, {genuine, 2}};
        ASSERT_TRUE(reg->claim(batch, codes).empty());
        // This report sets no batch, line or contact. JSON must show them as null, null and "",
        // and the text listing as "not registered" and "-".
        registry::Report unknown;
        unknown.at = "2026-12-13T09:00:00+08:00";
        unknown.code_hash = fake;
        unknown.network = "198.51.100.0/24";
        unknown.place = "夜市摊位";
        unknown.city = "杭州";
        unknown.note = "价格很低";
        reg->add_report(unknown);
        // What another program may have stored: a note with line ends and an escape sequence.
        registry::Report registered;
        registered.at = "2026-12-13T10:30:00+08:00";
        registered.code_hash = genuine;
        registered.batch = batch;
        registered.line = 2;
        registered.network = "2001:db8:1::/48";
        registered.place = "Shop \"A\"";
        registered.city = "Hangzhou";
        registered.contact = "138 0000 0000";
        registered.note = "two lines\nsecond\x1b[2J";
        reg->add_report(registered);
    }
    // Report 2 was added last and has the later time, so it must come first.
    EXPECT_EQ(run("reports --json").out,
              R"([{"report":2,"at":"2026-12-13T10:30:00+08:00","code_hash":")" + hex(genuine) +
                  R"(","batch":1,"line":2,"network":"2001:db8:1::/48","place":"Shop \"A\"",)"
                  R"("city":"Hangzhou","contact":"138 0000 0000","note":"two lines\nsecond\u001b[2J"},)"
                  R"({"report":1,"at":"2026-12-13T09:00:00+08:00","code_hash":")" + hex(fake) +
                  R"(","batch":null,"line":null,"network":"198.51.100.0/24","place":"夜市摊位",)"
                  R"("city":"杭州","contact":"","note":"价格很低"}])" "\n");
    EXPECT_EQ(run("reports").out,
              "report 2  2026-12-13T10:30:00+08:00  batch 1 line 2  2001:db8:1::/48\n"
              "  place: Shop \"A\"\n"
              "  city: Hangzhou\n"
              "  contact: 138 0000 0000\n"
              "  note: two lines\n"
              "    second?[2J\n"
              "report 1  2026-12-13T09:00:00+08:00  not registered  198.51.100.0/24\n"
              "  place: 夜市摊位\n"
              "  city: 杭州\n"
              "  contact: -\n"
              "  note: 价格很低\n");
    const Result chinese = run("reports", "zh_CN.UTF-8");
    EXPECT_EQ(chinese.exit_code, 0) << chinese.err;
    // Under the Chinese locale only the headers and the fields up to the note's first line are
    // matched, by substring search.
    EXPECT_NE(chinese.out.find("举报 2  2026-12-13T10:30:00+08:00  批次 1 第 2 行  2001:db8:1::/48\n"
                               "  购买地点或店铺：Shop \"A\"\n"
                               "  城市：Hangzhou\n"
                               "  联系方式：138 0000 0000\n"
                               "  说明：two lines\n"),
              std::string::npos)
        << chinese.out;
    EXPECT_NE(chinese.out.find("举报 1  2026-12-13T09:00:00+08:00  未登记  198.51.100.0/24\n"),
              std::string::npos)
        << chinese.out;
}

}  // namespace
}  // namespace marvanel
