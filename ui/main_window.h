// SPDX-License-Identifier: MIT
#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/random_source.h"
#include "core/secure_random.h"
#include "platform/app_folders.h"
#include "generation/background_run.h"
#include "generation/run_environment.h"
#include "generation/run_request.h"
#include "settings/settings_file.h"
#include "ui/qt_controls.h"

namespace marvanel::ui {

/// The one window of the tool: its controls hold the options.
class MainWindow : public QWidget {
  public:
    /// `services` are the OS services of every run and browse (the desktop's open among them).
    MainWindow(RandomSource& random, RunServices services, QWidget* parent = nullptr);

    /// Runs once the window exists: takes where set.ini and data/ live and loads the stored
    /// options.
    void on_created(const platform::AppFolders& folders);

    /// The controls by name, for the rest of the program.
    Controls& controls() { return controls_; }

    /// A control's widget by its name; null when there is none.
    QWidget* widget(std::string_view name) const;

    /// Puts the window in the middle of its screen.
    void center_on_screen();

    /// True while a run is generating.
    bool running() const { return run_ != nullptr; }

  protected:
    /// Closing during a run stops it and reports it before the window goes.
    void closeEvent(QCloseEvent* event) override;

  private:
    void build_controls();
    void bind_save_handlers();
    void bind_actions();
    void bind_preview();
    void show_preview();
    void pick_connector();
    void generate();
    void browse();
    void open_output_folder();
    void open_home_link();
    void edit_batch_facts();
    void watch_run();
    void end_run();
    void show_running(bool running);
    void show_progress();
    run::RunRequest run_request();

    WidgetMap widgets_;
    QtControls controls_{widgets_};
    RandomSource& random_;
    RunServices services_;
    platform::AppFolders folders_;
    std::optional<SettingsFile> settings_;
    std::unique_ptr<BackgroundRun> run_;
    std::string last_output_;  // the file of the last run that left one
    QTimer run_timer_;
    // The sample's own source: the exact one is the runs' alone.
    SecureRandom preview_random_;
    QTimer preview_timer_;
};

}  // namespace marvanel::ui
