// SPDX-License-Identifier: MIT
// The workbook as a real spreadsheet reads it: LibreOffice turns it into CSV, and every code
// and address must come back byte for byte, never as a number or a formula.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/control_names.h"
#include "core/list_items.h"
#include "platform/gbk_encoding.h"
#include "generation/csv_rows.h"
#include "tests/support/fake_window.h"
#include "tests/support/gbk.h"
#include "tests/support/run_here.h"
#include "tests/support/scripted_tick.h"
#include "tests/support/temp_dir.h"

namespace marvanel {
namespace {

using testing::gbk;

// The rows of a CSV text as RFC 4180 quotes them.
std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
    // Parsing starts with one empty field. A doubled quote inside quotes adds a literal quote,
    // while a comma or newline outside quotes starts a new field or row, and a CR outside quotes
    // is dropped. The empty row left by a trailing newline is removed at the end; for example,
    // a,"b""c" followed by CR LF gives one row, a and b"c.
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    bool quoted = false;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        if (quoted && c == '"' && k + 1 < text.size() && text[k + 1] == '"') {
            rows.back().back() += '"';
            ++k;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == ',') {
            rows.back().emplace_back();
        } else if (!quoted && c == '\n') {
            rows.emplace_back(1);
        } else if (quoted || c != '\r') {
            rows.back().back() += c;
        }
    }
    if (rows.back().size() == 1 && rows.back()[0].empty()) rows.pop_back();
    return rows;
}

// The shell's command -v exits with 0 only when soffice is on the path.
bool soffice_present() {
    return std::system("command -v soffice >/dev/null 2>&1") == 0;
}

class XlsxRoundTrip : public ::testing::Test {
  protected:
    // The same run twice from the same tick: once as lines, once as a workbook.
    void make(const std::string& name, const std::string& prefix, bool check_character) {
        // The controls and tick are reset the same way for both formats, so the text file holds
        // the codes the workbook should contain.
        for (const int format : {items::text_file, items::xlsx_file}) {
            testing::FakeControls controls = testing::fake_window();
            testing::set_default_layout(controls);
            controls.texts[std::string(control::quantity)] = "40";
            controls.texts[std::string(control::sequence_prefix)] = prefix;
            controls.indexes[std::string(control::zones[0].length)] = 15;  // 16 digits
            for (int n = 1; n < zone_count; ++n) {
                controls.checks[std::string(control::zones[n].select)] = false;
            }
            controls.checks[std::string(control::check_character)] = check_character;
            controls.indexes[std::string(control::file_format)] = format;
            testing::set_tick(5000, 1);
            RandomSource random{testing::scripted_tick};
            testing::RunSetup env{controls, dir.path(), random, RunServices{}};
            env.csv.check_url = "https://example.com/c/{code}";
            env.output_path = dir / (name + (format == items::text_file ? ".txt" : ".xlsx"));
            ASSERT_EQ(testing::run_here(env).end, run::RunEnd::Complete) << name;
        }
    }

    testing::TempDir dir;
};

TEST_F(XlsxRoundTrip, CodesAndAddressesComeBackFromASpreadsheetAsWritten) {
    // Missing LibreOffice fails the test when CI is "true" and skips it anywhere else.
    if (!soffice_present()) {
        if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true") {
            FAIL() << "LibreOffice (soffice) is missing; CI installs libreoffice-calc-nogui";
        }
        GTEST_SKIP() << "no LibreOffice here";
    }
    // Each prefix starts every code with something a spreadsheet would otherwise read as a number
    // or a formula.
    const struct {
        const char* name;
        std::string prefix;
        bool check_character;
    } cases[] = {
        {"digits", "00", false},        // leading zeros, 22 digits: a number would lose both
        {"check", "00", true},          // the same with a check character at the end
        {"equals", "=1+2", false},      // would be a formula
        {"plus", "+cmd|' /C x'!A0", false},
        {"minus", "-2", false},
        {"at", "@SUM(1)", false},
        {"gbk", gbk("批次"), false},
    };
    // All the workbooks are converted in a single soffice call, as space-separated paths.
    std::string books;
    for (const auto& c : cases) {
        make(c.name, c.prefix, c.check_character);
        books += " " + dir / (std::string(c.name) + ".xlsx");
    }
    // A profile of its own, so other LibreOffice processes neither block nor change it.
    const std::string command = "cd " + dir.path() + " && soffice -env:UserInstallation=file://" +
                                dir / "profile" +
                                " --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1'"
                                " --outdir " + dir / "out" + books + " >" + dir / "soffice.log" + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << testing::read_file(dir / "soffice.log");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string lines = testing::read_file(dir / (std::string(c.name) + ".txt"));
        const auto rows = csv_rows(testing::read_file(dir / "out/" + c.name + ".csv"));
        // 41 rows are one header row plus the 40 codes.
        ASSERT_EQ(rows.size(), 41u) << testing::read_file(dir / "soffice.log");
        EXPECT_EQ(rows[0], (std::vector<std::string>{"序号", "防伪码", "查询网址", "批次"}));
        std::size_t at = 0;
        for (std::size_t r = 1; r < rows.size(); ++r) {
            // Codes are read from the text file one CR LF line at a time, in the same order as the
            // workbook rows.
            const std::size_t end = lines.find("\r\n", at);
            const std::string code = lines.substr(at, end - at);
            at = end + 2;
            ASSERT_GE(rows[r].size(), 3u);
            EXPECT_EQ(rows[r][0], std::to_string(r));
            // The text file holds GBK bytes, so each code is converted to UTF-8 before it is
            // compared with the CSV field.
            EXPECT_EQ(rows[r][1], platform::gbk_to_utf8(code));
            EXPECT_EQ(rows[r][2], check_url_of("https://example.com/c/{code}", code));
        }
    }
}

}  // namespace
}  // namespace marvanel
