// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "platform/tick_counter.h"
#include "tests/support/temp_dir.h"
#include "ui/main_window.h"

namespace marvanel::testing {

/// The real window over a temporary run directory, with the desktop faked.
class WindowTest : public ::testing::Test {
  protected:
    // The fake shell is installed before the window is built from `services`. `on_created` gets
    // set.ini and the run directory, and the true flag shows paths relative to that directory.
    void start() {
        services.shell_open = [this](const std::string& path) {
            opened.push_back(path);
            return desktop_opens;
        };
        window = std::make_unique<ui::MainWindow>(random, services);
        window->on_created({dir / "set.ini", dir.path(), true});
        window->show();
    }

    // Returns null when no widget has that name or it is of another type. The failure is logged
    // with the name, and the caller still receives null.
    template <typename Widget>
    Widget* get(std::string_view name) const {
        auto* widget = qobject_cast<Widget*>(window->widget(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QLineEdit* edit(std::string_view name) const { return get<QLineEdit>(name); }
    QComboBox* list(std::string_view name) const { return get<QComboBox>(name); }
    QAbstractButton* button(std::string_view name) const { return get<QAbstractButton>(name); }

    // Raw bytes, so tests can check the file was left byte for byte unchanged.
    std::string set_ini() const { return read_file(dir / "set.ini"); }

    /// Lets the window's event loop run until `done` holds or the time is up.
    template <typename Condition>
    bool wait_until(Condition done, int timeout_ms = 10000) {
        // done() is checked before the timer starts, so an already true condition returns true at
        // once. qWait(5) runs the event loop between checks.
        for (QElapsedTimer timer; !done();) {
            if (!timer.isValid()) timer.start();
            if (timer.elapsed() > timeout_ms) return false;
            QTest::qWait(5);
        }
        return true;
    }
    // Uses the default of 10 seconds.
    bool wait_for_run_end() {
        return wait_until([this] { return !window->running(); });
    }

    // `window` stays null until start(). `opened` gathers every path handed to the fake desktop,
    // and `desktop_opens` is what that fake returns.
    TempDir dir;
    RandomSource random{platform::tick_count_ms};
    RunServices services;
    std::vector<std::string> opened;
    bool desktop_opens = true;
    std::unique_ptr<ui::MainWindow> window;
};

}  // namespace marvanel::testing
