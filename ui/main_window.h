// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "core/random_source.h"
#include "run/run_environment.h"
#include "settings/settings_file.h"
#include "ui/qt_controls.h"

namespace marvanel::ui {

/// Hands a local path to the desktop.
using ShellOpen = std::function<void(const std::string& path)>;

/// The one window of the tool: its controls hold the options.
class MainWindow : public QWidget {
  public:
    MainWindow(RandomSource& random, ShellOpen shell_open, QWidget* parent = nullptr);

    /// Runs once the window exists: forms the settings path and loads the stored options.
    void on_created(const std::string& run_dir);

    /// The controls by name, for the rest of the program.
    Controls& controls() { return controls_; }

    /// A control's widget by its name; null when there is none.
    QWidget* widget(std::string_view name) const;

    /// Puts the window in the middle of its screen.
    void center_on_screen();

  private:
    void build_controls();
    void bind_save_handlers();
    void bind_actions();
    void pick_connector();
    void generate();
    void browse();
    RunEnvironment run_environment();

    WidgetMap widgets_;
    QtControls controls_{widgets_};
    RandomSource& random_;
    ShellOpen shell_open_;
    std::string run_dir_;
    std::optional<SettingsFile> settings_;
};

}  // namespace marvanel::ui
