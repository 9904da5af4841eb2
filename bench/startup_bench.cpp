// SPDX-License-Identifier: MIT
// Start-up to a painted window: the same steps as the program, timed from main() and from
// the process's own start, until the window's first paint.
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/tick_counter.h"
#include "ui/main_window.h"

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds since this process started, from /proc (10 ms resolution).
double process_age_ms() {
    std::ifstream stat("/proc/self/stat");
    std::string field;
    for (int i = 0; i < 22 && stat >> field; ++i) {
    }
    std::ifstream uptime("/proc/uptime");
    double up = 0;
    uptime >> up;
    return (up - std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK))) * 1000.0;
}

// Quits after the watched window's first paint, noting the time.
class FirstPaint : public QObject {
  public:
    Clock::time_point painted{};

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && painted == Clock::time_point{}) {
            painted = Clock::now();
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    const Clock::time_point started = Clock::now();
    std::string pattern =
        (std::filesystem::temp_directory_path() / "marvanel-start-XXXXXX").string();
    const std::string run_dir = mkdtemp(pattern.data()) ? pattern : "/tmp";

    QApplication app(argc, argv);
    marvanel::RandomSource random(marvanel::platform::tick_count_ms,
                                   marvanel::platform::reseeds_per_tick_read);
    marvanel::ui::MainWindow window(random, marvanel::RunServices{});
    FirstPaint first_paint;
    window.installEventFilter(&first_paint);
    window.on_created({run_dir + "/set.ini", run_dir, true});
    window.show();
    window.center_on_screen();
    app.exec();

    const double from_main =
        std::chrono::duration<double, std::milli>(first_paint.painted - started).count();
    const double age = process_age_ms();
    std::printf("start-up to painted window: %.1f ms from main(); process age at exit %.0f ms\n",
                from_main, age);
    std::filesystem::remove_all(run_dir);
    return 0;
}
