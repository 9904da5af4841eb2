// SPDX-License-Identifier: MIT
#include <QLineEdit>
#include <filesystem>

#include "cli/generate_command.h"
#include "core/control_names.h"
#include "tests/support/first_start_file.h"
#include "tests/support/scripted_tick.h"
#include "tests/ui/window_fixture.h"

namespace marvanel {
namespace {

std::string only_file_in(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path().string());
    EXPECT_EQ(files.size(), 1u) << folder;
    return files.empty() ? std::string() : testing::read_file(files.front());
}

// The same settings and the same tick give the same file from the window and the batch mode.
using testing::WindowTest;

TEST_F(WindowTest, ABatchRunWritesTheWindowsFileByteForByte) {
    services.now = [] { return platform::ClockReading{2012, 2, 26, 14, 13, 12}; };
    random = RandomSource(testing::scripted_tick);
    testing::set_tick(5000, 1);
    start();
    edit(control::quantity)->setText("2500");
    button(control::secure_random)->click();  // the exact mode, stored in set.ini
    button(control::zones[2].select)->click();  // a layout of its own, stored in set.ini
    QTest::mouseClick(button("按钮1"), Qt::LeftButton);
    ASSERT_TRUE(wait_for_run_end());
    const std::string from_window = only_file_in(dir / "data");
    ASSERT_EQ(from_window.size(), 2500u * 29);

    testing::TempDir batch_dir;
    RandomSource batch_random(testing::scripted_tick);
    testing::set_tick(5000, 1);
    cli::GenerateOptions options;
    options.settings_path = dir / "set.ini";
    cli::CommandContext context{
        {batch_dir / "set.ini", batch_dir.path(), true}, batch_random, services, -1, -1, false};
    EXPECT_EQ(cli::run_generate(options, context), cli::exit_done);
    EXPECT_TRUE(only_file_in(batch_dir / "data") == from_window);
}

// A first start makes unguessable codes: two runs under the same clock and tick differ,
// where the exact mode, once chosen, repeats itself; set.ini keeps its nine keys until then.
TEST_F(WindowTest, AFreshFolderMakesSecureCodes) {
    services.now = [] { return platform::ClockReading{2012, 2, 26, 14, 13, 12}; };
    start();
    const auto run_twice = [&] {
        std::vector<std::string> files;
        for (int n = 0; n < 2; ++n) {
            random = RandomSource(testing::scripted_tick);  // as a new start of the program
            testing::set_tick(5000, 1);
            QTest::mouseClick(button("按钮1"), Qt::LeftButton);
            EXPECT_TRUE(wait_for_run_end());
            files.push_back(testing::read_file(opened.back()));
        }
        std::filesystem::remove_all(dir / "data");
        return files;
    };
    const std::vector<std::string> secure = run_twice();
    EXPECT_EQ(set_ini(), testing::first_start_file);
    ASSERT_EQ(secure[0].size(), 1000u * 34);
    EXPECT_FALSE(secure[0] == secure[1]);

    button(control::register_codes)->click();  // repeats of earlier batches would be redrawn
    button(control::secure_random)->click();
    const std::vector<std::string> exact = run_twice();
    ASSERT_EQ(exact[0].size(), 1000u * 34);
    EXPECT_TRUE(exact[0] == exact[1]);
}

}  // namespace
}  // namespace marvanel
