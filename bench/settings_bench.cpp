// SPDX-License-Identifier: MIT
// Cost of one start's loading and of one save, against a real set.ini.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "bench/bench_support.h"
#include "settings/settings_sync.h"
#include "tests/support/fake_window.h"

namespace marvanel::bench {
namespace {

// Loading as at every start: one read of the file and nothing written back. Arg 0 is the
// file a first start leaves; arg 1 adds an 11.5 MB section someone else keeps in it.
void BM_LoadSettings(benchmark::State& state) {
    const std::string folder = temp_folder();
    SettingsFile file = settings_file_in(folder);
    if (state.range(0) == 1) {
        std::ofstream(file.path, std::ios::binary) << "[other]\r\n"
                                                   << std::string(11'500'000, 'x') << "\r\n";
    }
    testing::FakeControls controls = testing::fake_window();
    controls.on_text_changed = [&](std::string_view control) {
        for (const SaveHandler& handler : save_handlers()) {
            if (handler.control == control && handler.event == ControlEvent::TextChanged) {
                run_save_handler(handler, controls, file);
            }
        }
    };
    for (auto _ : state) load_stored_settings(controls, file);
    std::filesystem::remove_all(folder);
}

// One save handler: one key written through lock, read, temporary file and rename.
void BM_SaveOneKey(benchmark::State& state) {
    const std::string folder = temp_folder();
    SettingsFile file = settings_file_in(folder);
    testing::FakeControls controls = testing::fake_window();
    testing::set_default_layout(controls);
    const SaveHandler& handler = save_handlers().front();
    for (auto _ : state) run_save_handler(handler, controls, file);
    std::filesystem::remove_all(folder);
}

BENCHMARK(BM_LoadSettings)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveOneKey)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace marvanel::bench

BENCHMARK_MAIN();
