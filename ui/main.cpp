// SPDX-License-Identifier: MIT
#include <QApplication>

#include "batch/batch_run.h"
#include "platform/app_folders.h"
#include "platform/desktop_open.h"
#include "platform/tick_counter.h"
#include "ui/main_window.h"

int main(int argc, char* argv[]) {
    // The command line needs no display: it runs before any part of Qt is made.
    if (marvanel::batch::wants_command_line(argc, argv)) {
        return marvanel::batch::main(argc, argv, MARVANEL_VERSION);
    }
    QApplication app(argc, argv);
    // One random source for the whole process: its reseed accumulator lives as long.
    marvanel::RandomSource random(marvanel::platform::tick_count_ms);
    marvanel::RunServices services;
    services.shell_open = marvanel::platform::shell_open;
    marvanel::ui::MainWindow window(random, std::move(services));
    window.on_created(marvanel::platform::app_folders());
    window.show();
    window.center_on_screen();
    return app.exec();
}
