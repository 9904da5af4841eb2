// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <regex>
#include <thread>

#include "core/control_names.h"
#include "core/list_items.h"
#include "platform/gbk_encoding.h"
#include "platform/workbook_reader.h"
#include "generation/run_checks.h"
#include "tests/support/fake_window.h"
#include "tests/support/gbk.h"
#include "tests/support/run_here.h"
#include "tests/support/scripted_tick.h"
#include "tests/support/temp_dir.h"

namespace marvanel {
namespace {

using testing::gbk;

// Every row of every sheet as read back.
std::vector<platform::WorkbookRow> workbook_rows(const std::string& path) {
    // Reads every row of every sheet through the callback; read_workbook_rows returns an empty
    // value on success and a message on failure.
    std::vector<platform::WorkbookRow> rows;
    const auto failed = platform::read_workbook_rows(
        path, 4096, [&](const platform::WorkbookRow& row) { rows.push_back(row); });
    // The message, and with it *failed, is only evaluated when the expectation fails, that is when
    // failed holds a value.
    EXPECT_FALSE(failed) << *failed;
    return rows;
}

class XlsxRunTest : public ::testing::Test {
  protected:
    // Each run writes a workbook with only zone 0 selected and a fixed scripted tick.
    void SetUp() override {
        testing::set_default_layout(controls);
        controls.indexes[std::string(control::file_format)] = items::xlsx_file;
        for (int n = 1; n < zone_count; ++n) {
            controls.checks[std::string(control::zones[n].select)] = false;
        }
        testing::set_tick(5000, 1);
    }

    // Sets the quantity and fixes the clock so the output matches workbook(); the check address
    // template substitutes each code for {code}.
    testing::RunSetup environment(const char* quantity) {
        controls.texts[std::string(control::quantity)] = quantity;
        RunServices services;
        services.now = [] { return platform::ClockReading{2012, 2, 26, 14, 13, 12}; };
        testing::RunSetup env{controls, dir.path(), random, services};
        env.csv.check_url = "https://example.com/c/{code}";
        return env;
    }

    std::string workbook() const { return dir.path() + "/data/key2012年2月26日14时13分12秒.xlsx"; }

    testing::TempDir dir;
    testing::FakeControls controls = testing::fake_window();
    RandomSource random{testing::scripted_tick};
};

// A batch larger than a sheet goes on in 防伪码 2, 防伪码 3, …, each with its header row,
// the rows numbered on across the sheets; the report counts the sheets.
TEST_F(XlsxRunTest, ABatchContinuesOnFurtherSheets) {
    // A sheet holds per_sheet data rows, so the sheet count is quantity divided by per_sheet,
    // rounded up; for example, 7 rows at 2 a sheet give 4 sheets.
    const struct {
        const char* quantity;
        std::int64_t per_sheet;
        std::vector<std::string> sheets;
    } cases[] = {
        {"3", 5, {"防伪码"}},
        {"4", 4, {"防伪码"}},
        {"5", 4, {"防伪码", "防伪码 2"}},
        {"7", 2, {"防伪码", "防伪码 2", "防伪码 3", "防伪码 4"}},
        {"3", 1, {"防伪码", "防伪码 2", "防伪码 3"}},
    };
    const std::vector<std::string> header{"序号", "防伪码", "查询网址", "批次"};
    const std::regex code("ok1\\d{3}-\\d{5}");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.quantity) + " rows, " + std::to_string(c.per_sheet) + " a sheet");
        // The clock is fixed, so every case writes the same file name; removing the data directory
        // keeps one case's sheets out of the next.
        std::filesystem::remove_all(dir / "data");
        testing::RunSetup env = environment(c.quantity);
        env.form.rows_per_sheet = c.per_sheet;
        const run::RunReport report = testing::run_here(env);
        ASSERT_EQ(report.end, run::RunEnd::Complete);
        EXPECT_EQ(platform::workbook_sheet_names(workbook()), c.sheets);
        EXPECT_EQ(report.sheets, static_cast<int>(c.sheets.size()));
        std::int64_t number = 0;
        for (const platform::WorkbookRow& row : workbook_rows(workbook())) {
            // Row 1 of each sheet is its header, and skipping it keeps number counting data rows
            // straight across sheets.
            if (row.row == 1) {
                EXPECT_EQ(row.cells, header) << "sheet " << row.sheet;
                continue;
            }
            ++number;
            // The sheet comes from the running number: at 2 a sheet, rows 1–2 go on sheet 1 and
            // row 3 on sheet 2.
            EXPECT_EQ(row.sheet, 1 + (number - 1) / c.per_sheet);
            ASSERT_EQ(row.cells.size(), 3u);
            EXPECT_EQ(row.cells[0], std::to_string(number));
            EXPECT_TRUE(std::regex_match(row.cells[1], code)) << row.cells[1];
            EXPECT_EQ(row.cells[2], "https://example.com/c/" + row.cells[1]);
        }
        EXPECT_EQ(number, std::stoll(c.quantity));
    }
}

// A workbook is written whole at the end: a file of its own, and room for it on the disk.
TEST_F(XlsxRunTest, AWorkbookNeedsAFileOfItsOwnAndRoomForIt) {
    // full.xlsx holds bytes, so it must not be replaced; empty.xlsx has zero bytes and may be
    // written.
    testing::write_file(dir / "full.xlsx", "something");
    testing::write_file(dir / "empty.xlsx", "");
    const struct {
        const char* name;
        std::string output;
        std::uint64_t free_disk;
        run::RunEnd end;
        std::optional<run::FailureKind> refusal;
    } cases[] = {
        {"standard output", "-", 1u << 30, run::RunEnd::Refused, run::FailureKind::WorkbookOutput},
        {"a file that holds something", dir / "full.xlsx", 1u << 30, run::RunEnd::Refused,
         run::FailureKind::WorkbookOutput},
        {"an empty file", dir / "empty.xlsx", 1u << 30, run::RunEnd::Complete, std::nullopt},
        {"a new file", dir / "new.xlsx", 1u << 30, run::RunEnd::Complete, std::nullopt},
        {"no room", dir / "small.xlsx", 100'000, run::RunEnd::Refused, run::FailureKind::Disk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::RunSetup env = environment("1000");
        env.output_path = c.output;
        // The lambda captures c by reference; that is safe because run_here calls it within the
        // same loop pass.
        env.services.free_disk = [&](const std::string&) {
            return std::optional<std::uint64_t>(c.free_disk);
        };
        const run::RunReport report = testing::run_here(env);
        EXPECT_EQ(report.end, c.end);
        if (c.refusal) {
            ASSERT_TRUE(report.failure);
            EXPECT_EQ(report.failure->kind, *c.refusal);
            // A Disk refusal names the temporary directory that was checked for room, while an
            // output refusal names the output path itself.
            EXPECT_EQ(report.failure->path, c.refusal == run::FailureKind::Disk ? dir.path() : c.output);
            continue;
        }
        EXPECT_EQ(report.lines, 1000);
        // 1000 data rows plus one header row give 1001 rows.
        EXPECT_EQ(workbook_rows(c.output).size(), 1001u);
        // The room asked for is never less than the workbook takes.
        const std::uint64_t size = std::filesystem::file_size(c.output);
        // A second run to a new file is offered one byte less than size + disk_margin(size) and
        // must be refused, which shows that the run asks for at least that much.
        env.output_path = dir / "again.xlsx";
        env.services.free_disk = [&](const std::string&) {
            return std::optional<std::uint64_t>(size + disk_margin(size) - 1);
        };
        EXPECT_EQ(testing::run_here(env).end, run::RunEnd::Refused);
    }
    // Refused runs leave full.xlsx as it was and never create small.xlsx.
    EXPECT_EQ(testing::read_file(dir / "full.xlsx"), "something");
    EXPECT_FALSE(std::filesystem::exists(dir / "small.xlsx"));
}

// A stop leaves a workbook that opens, holding exactly the rows the run reports.
TEST_F(XlsxRunTest, AStoppedRunLeavesAValidWorkbook) {
    // Two million codes keep the run going long enough for it to be stopped partway.
    testing::RunSetup env = environment("2000000");
    // The run is prepared and then generated on a worker thread, so the test can request a stop
    // while lines are still being written.
    auto prepared = prepare_run(env.request(), env.environment());
    auto* run = std::get_if<PreparedRun>(&prepared);
    ASSERT_TRUE(run);
    std::stop_source stop;
    std::atomic<std::int64_t> written{0};
    std::atomic<bool> ended{false};
    RunOutcome outcome;
    // The worker stores the outcome before it sets ended; the wait below also ends on ended, so a
    // run that finishes early does not spin forever.
    std::thread worker([&] {
        outcome = generate_run(run->job, stop.get_token(), written);
        ended = true;
    });
    while (written.load() < 5000 && !ended) std::this_thread::yield();
    stop.request_stop();
    worker.join();
    EXPECT_EQ(report_run_end(run->record, outcome, 0, env.services).end, run::RunEnd::Stopped);
    ASSERT_GE(outcome.lines_written, 5000);
    ASSERT_LT(outcome.lines_written, 2000000);
    const std::vector<platform::WorkbookRow> rows = workbook_rows(workbook());
    // The row count is the lines written plus the header, and the last row carries that same
    // number, so no partial row was kept.
    ASSERT_EQ(static_cast<std::int64_t>(rows.size()), outcome.lines_written + 1);
    EXPECT_EQ(rows.back().cells.at(0), std::to_string(outcome.lines_written));
}

}  // namespace
}  // namespace marvanel
