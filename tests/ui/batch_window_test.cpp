// SPDX-License-Identifier: MIT
#include <QLineEdit>
#include <filesystem>

#include "cli/generate_command.h"
#include "core/control_names.h"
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

}  // namespace
}  // namespace marvanel
