// SPDX-License-Identifier: MIT
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "core/control_names.h"
#include "tests/support/gbk.h"
#include "tests/ui/window_fixture.h"
#include "ui/window_layout.h"

namespace marvanel {
namespace {

using testing::WindowTest;

// The window during and after runs that last: a slow disk is simulated by a pause per block.
class RunControlTest : public WindowTest {
  protected:
    void SetUp() override {
        // These runs are stopped after a few megabytes: the free space of /tmp is no matter.
        services.free_disk = [](const std::string&) { return std::optional<std::uint64_t>(); };
        services.write = [](const platform::SharedFile& file, std::string_view bytes,
                            const std::stop_token& stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return platform::write_lines(file, bytes, stop);
        };
    }

    void set_quantity(const char* quantity) {
        edit(control::quantity)->setText(QString::fromUtf8(quantity));
    }

    // The only code file of the run directory.
    std::string code_file() const {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir / "data"))
            files.push_back(entry.path().string());
        EXPECT_EQ(files.size(), 1u);
        return files.empty() ? std::string() : testing::read_file(files.front());
    }

    // Lines of the file, which must all be whole default-layout lines of a 7-digit run.
    long whole_lines(const std::string& bytes) const {
        static const std::regex line("ok\\d{7}-\\d{5}(-\\d{4}){4}\r\n");
        constexpr std::size_t line_bytes = 37;
        EXPECT_EQ(bytes.size() % line_bytes, 0u);
        for (std::size_t at = 0; at + line_bytes <= bytes.size(); at += line_bytes) {
            const std::string one = bytes.substr(at, line_bytes);
            if (!std::regex_match(one, line)) {
                ADD_FAILURE() << "torn line at byte " << at << ": " << one;
                break;
            }
        }
        return static_cast<long>(bytes.size() / line_bytes);
    }

    // The whole status text; the label itself may end it in "…".
    QString status() const { return get<QLabel>(control::status)->toolTip(); }
};

TEST_F(RunControlTest, ADoubleClickGivesOneRun) {
    start();
    set_quantity("300");
    // What a double click delivers: press, release, double-click press, release.
    QAbstractButton* generate = button(ui::names::generate_button);
    QTest::mousePress(generate, Qt::LeftButton);
    QTest::mouseRelease(generate, Qt::LeftButton);
    QTest::mouseDClick(generate, Qt::LeftButton);
    QTest::mouseRelease(generate, Qt::LeftButton);
    ASSERT_TRUE(wait_for_run_end());
    QTest::qWait(50);  // a queued second run would start now
    EXPECT_FALSE(window->running());
    const std::string bytes = std::filesystem::exists(dir / "data") ? code_file() : "";
    EXPECT_EQ(bytes.size(), 300u * 34);
    EXPECT_TRUE(status().startsWith(QString::fromUtf8("生成300个防伪码，耗时：")))
        << status().toStdString();
}

TEST_F(RunControlTest, StopEndsTheRunWithWholeLinesAndTheTrueCount) {
    start();
    set_quantity("9000000");
    QTest::mouseClick(button(ui::names::generate_button), Qt::LeftButton);
    ASSERT_TRUE(window->running());
    EXPECT_EQ(button(ui::names::generate_button)->text(), QString::fromUtf8("停止生成"));
    EXPECT_FALSE(edit(control::quantity)->isEnabled());
    EXPECT_FALSE(button(control::secure_random)->isEnabled());
    EXPECT_TRUE(button(ui::names::browse_button)->isEnabled());
    auto* progress = get<QProgressBar>(ui::names::progress);
    EXPECT_FALSE(progress->isVisible());  // not before the run has lasted a moment
    EXPECT_TRUE(wait_until([&] { return progress->isVisible(); }, 2000));
    EXPECT_TRUE(QRegularExpression(QString::fromUtf8("^已生成 [\\d,]+ / 9,000,000 个，剩余 "))
                    .match(progress->text())
                    .hasMatch())
        << progress->text().toStdString();

    QTest::mouseClick(button(ui::names::generate_button), Qt::LeftButton);
    ASSERT_TRUE(wait_for_run_end());
    const long lines = whole_lines(code_file());
    EXPECT_GT(lines, 0);
    EXPECT_LT(lines, 9000000);
    const auto stopped =
        QRegularExpression(
            QString::fromUtf8("^未完成：已停止，data/key[^ ]+\\.txt 中有 (\\d+) 个防伪码，耗时：\\d+秒。 批次 1。$"))
            .match(status());
    ASSERT_TRUE(stopped.hasMatch()) << status().toStdString();
    EXPECT_EQ(stopped.captured(1).toLong(), lines);
    EXPECT_EQ(button(ui::names::generate_button)->text(), QString::fromUtf8("生成防伪码"));
    EXPECT_TRUE(edit(control::quantity)->isEnabled());
    EXPECT_FALSE(progress->isVisible());
    EXPECT_TRUE(opened.empty());  // a stopped run's file is not opened for the user
    // The file's name shows whole; only the counts after it may be cut.
    const QString shown = get<QLabel>(control::status)->text();
    EXPECT_TRUE(QRegularExpression(QString::fromUtf8("^未完成：已停止，data/key[^ ]+\\.txt"))
                    .match(shown)
                    .hasMatch())
        << shown.toStdString();
    // Its folder opens from the strip.
    QTest::mouseClick(button(ui::names::open_folder_button), Qt::LeftButton);
    EXPECT_EQ(opened, std::vector<std::string>{dir.path() + "/data"});
}

TEST_F(RunControlTest, ClosingDuringARunStopsItAndLeavesWholeLines) {
    start();
    set_quantity("9000000");
    const std::string settings_before = set_ini();
    QTest::mouseClick(button(ui::names::generate_button), Qt::LeftButton);
    ASSERT_TRUE(window->running());
    QTest::qWait(200);
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->running());
    const long lines = whole_lines(code_file());
    EXPECT_LT(lines, 9000000);
    EXPECT_EQ(set_ini(), settings_before);
}

}  // namespace
}  // namespace marvanel
