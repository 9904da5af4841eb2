// SPDX-License-Identifier: MIT
#include "app/window_main.h"

#include <QApplication>
#include <QTranslator>

#include "platform/app_folders.h"
#include "platform/desktop_open.h"
#include "platform/tick_counter.h"
#include "ui/main_window.h"
#include "ui/qt_chinese.h"

namespace marvanel::app {

int window_main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QTranslator qt_words;
    if (ui::load_qt_chinese(qt_words)) app.installTranslator(&qt_words);
    // One random source for the whole process: its reseed accumulator lives as long.
    RandomSource random(platform::tick_count_ms, platform::reseeds_per_tick_read);
    RunServices services;
    services.shell_open = platform::shell_open;
    ui::MainWindow window(random, std::move(services));
    window.on_created(platform::app_folders());
    window.show();
    window.center_on_screen();
    return app.exec();
}

}  // namespace marvanel::app
