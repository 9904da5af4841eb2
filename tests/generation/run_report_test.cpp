// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>

#include "core/control_names.h"
#include "tests/support/fake_window.h"
#include "tests/support/run_here.h"
#include "tests/support/scripted_tick.h"
#include "tests/support/temp_dir.h"

namespace marvanel {
namespace {

// Each way a run ends, and what its report holds then.
TEST(RunReport, FieldsForEachWayARunEnds) {
    // One row for each way a run ends: arrange may replace run services or trigger the stop source
    // before the run, and the remaining fields are the report values expected afterwards.
    struct Case {
        const char* name;
        const char* quantity;
        std::function<void(testing::RunSetup&, std::stop_source&)> arrange;
        run::RunEnd end;
        std::int64_t lines;
        std::optional<run::FailureKind> failure;
        bool file;  // the report names a file
    };
    const Case cases[] = {
        {"complete", "300", [](testing::RunSetup&, std::stop_source&) {},
         run::RunEnd::Complete, 300, std::nullopt, true},
        {"stopped after two blocks", "300",
         [](testing::RunSetup& s, std::stop_source& stop) {
             // The writer counts the blocks it is handed and requests a stop on the second one,
             // yet still writes that block through platform::write_lines, so the run can only
             // notice the stop after the block is written.
             s.services.write = [&stop, blocks = 0](const platform::SharedFile& file,
                                                    std::string_view bytes,
                                                    const std::stop_token& token) mutable {
                 if (++blocks == 2) stop.request_stop();
                 return platform::write_lines(file, bytes, token);
             };
         },
         run::RunEnd::Stopped, 199, std::nullopt, true},
        {"failed: the disk filled", "300",
         [](testing::RunSetup& s, std::stop_source&) {
             // Every write reports zero bytes and an ENOSPC error on the file's own path, which
             // the run must surface as a WriteFile failure carrying that error.
             s.services.write = [](const platform::SharedFile& file, std::string_view,
                                   const std::stop_token&) {
                 return platform::Written{0, platform::OsError{"write", file.path(), ENOSPC}};
             };
         },
         run::RunEnd::Failed, 0, run::FailureKind::WriteFile, true},
        {"refused: no room on the disk", "300",
         [](testing::RunSetup& s, std::stop_source&) {
             // Any path reports only 10 bytes free, so the run is refused before it creates the
             // data directory or names a file.
             s.services.free_disk = [](const std::string&) {
                 return std::optional<std::uint64_t>(10);
             };
         },
         run::RunEnd::Refused, 0, run::FailureKind::Disk, false},
        {"refused: no quantity", "abc", [](testing::RunSetup&, std::stop_source&) {},
         run::RunEnd::Refused, 0, run::FailureKind::Quantity, false},
    };
    // Each case gets a fresh temporary directory, controls and clock counter, so a file or clock
    // read left by one case cannot affect the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        testing::FakeControls controls = testing::fake_window();
        testing::set_default_layout(controls);
        controls.texts[std::string(control::quantity)] = c.quantity;
        testing::set_tick(5000, 1);
        RandomSource random{testing::scripted_tick};
        RunServices services;
        int reads = 0;
        // Each read of the clock moves on three seconds, so the first reading (14:13:12) names the
        // file and a run that reads the clock again at its end reports 3 seconds; a refused run is
        // expected to report 0.
        services.now = [&reads] {
            return platform::ClockReading{2012, 2, 26, 14, 13, 12 + 3 * reads++};
        };
        testing::RunSetup setup{controls, dir.path(), random, services};
        std::stop_source stop;
        c.arrange(setup, stop);
        const run::RunReport report = testing::run_here(setup, stop.get_token());
        EXPECT_EQ(report.end, c.end);
        EXPECT_EQ(report.quantity_text, c.quantity);
        EXPECT_EQ(report.lines, c.lines);
        EXPECT_EQ(report.batch, 0);
        EXPECT_EQ(report.replaced, 0);
        EXPECT_EQ(report.sheets, 0);
        EXPECT_EQ(report.failure.has_value(), c.failure.has_value());
        if (report.failure && c.failure) {
            EXPECT_EQ(report.failure->kind, *c.failure);
        }
        // The name comes from the first clock reading, 14:13:12, because later readings are three
        // seconds apart.
        const std::string file = dir.path() + "/data/key2012年2月26日14时13分12秒.txt";
        EXPECT_EQ(report.file, c.file ? file : "");
        EXPECT_EQ(report.seconds, c.end == run::RunEnd::Refused ? 0 : 3);
        // A complete run of 300 lines at 34 bytes a line gives 10200 bytes; every other end
        // expects a size of zero.
        EXPECT_EQ(report.file_size, c.end == run::RunEnd::Complete ? 300u * 34 : 0u);
        if (c.end == run::RunEnd::Failed) {
            ASSERT_TRUE(report.failure->os_error);
            EXPECT_EQ(report.failure->os_error->code, ENOSPC);
            EXPECT_EQ(report.failure->os_error->path, file);
        }
        // The data directory must exist exactly when the report names a file.
        EXPECT_EQ(std::filesystem::exists(dir / "data"), c.file) << "a refused run makes nothing";
    }
}

}  // namespace
}  // namespace marvanel
