// SPDX-License-Identifier: MIT
// Label sheets: a whole PDF run of the default layout in the secure mode, with check
// addresses in the QR codes and a product on every label (the goal: 5,000 labels a second
// or more), and the peak memory of a small and a ten times larger sheet, which should be
// the same.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "bench/bench_support.h"
#include "core/control_names.h"
#include "core/list_items.h"
#include "platform/tick_counter.h"
#include "generation/run_generation.h"
#include "tests/support/fake_window.h"
#include "tests/support/run_here.h"

namespace marvanel::bench {
namespace {

void run_labels(std::int64_t quantity, const std::string& folder) {
    testing::FakeControls controls = testing::fake_window();
    testing::set_default_layout(controls);
    controls.texts[std::string(control::quantity)] = std::to_string(quantity);
    controls.checks[std::string(control::secure_random)] = true;
    controls.indexes[std::string(control::file_format)] = items::pdf_file;
    RandomSource random(platform::tick_count_ms, platform::reseeds_per_tick_read);
    RunServices services;
    services.now = [] { return platform::ClockReading{2012, 2, 26, 14, 13, 12}; };
    testing::RunSetup env{controls, folder, random, services};
    env.csv.check_url = "https://check.example.com/c/{code}";
    env.facts.product = "绿茶 500g";
    if (testing::run_here(env).end != run::RunEnd::Complete) std::fprintf(stderr, "the run failed\n");
}

// CPU seconds of every thread of this process so far.
double process_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Besides the labels a second, the labels per CPU second of all threads: on a machine shared
// with other work the first falls, the second does not.
void BM_LabelSheetRun(benchmark::State& state) {
    const std::string folder = temp_folder();
    const double cpu_before = process_cpu_seconds();
    for (auto _ : state) {
        run_labels(state.range(0), folder);
        state.PauseTiming();
        std::filesystem::remove_all(folder + "/data");
        state.ResumeTiming();
    }
    std::filesystem::remove_all(folder);
    const double labels = static_cast<double>(state.iterations() * state.range(0));
    state.counters["labels_per_cpu_second"] = labels / (process_cpu_seconds() - cpu_before);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetLabel("labels");
}
BENCHMARK(BM_LabelSheetRun)->Arg(50'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A run in a child process of its own, so its peak memory is its own.
long peak_memory_kib(std::int64_t quantity) {
    const pid_t child = fork();
    if (child == 0) {
        const std::string folder = temp_folder();
        run_labels(quantity, folder);
        std::filesystem::remove_all(folder);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

}  // namespace
}  // namespace marvanel::bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // RUSAGE_CHILDREN keeps the largest child so far: the small sheet goes first.
    for (const std::int64_t quantity : {20'000, 200'000}) {
        std::printf("peak memory of a sheet of %lld labels: %ld KiB\n",
                    static_cast<long long>(quantity), marvanel::bench::peak_memory_kib(quantity));
    }
}
