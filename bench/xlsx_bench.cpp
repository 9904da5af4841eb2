// SPDX-License-Identifier: MIT
// The Excel output, in wall-clock time: a whole run of default-layout codes with their
// check address (and once without) into a workbook, beside the same run into a text file and
// a CSV file; and the peak memory of a workbook run of 100k rows beside one of 3M rows
// (three sheets).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "bench/bench_support.h"
#include "core/control_names.h"
#include "core/list_items.h"
#include "platform/tick_counter.h"
#include "tests/support/fake_window.h"
#include "tests/support/run_here.h"

namespace marvanel::bench {
namespace {

constexpr std::int64_t million = 1'000'000;

// One whole run into data/ under `folder`; true when it completed.
bool run_once(int format, std::int64_t quantity, const std::string& folder,
              bool with_address = true) {
    testing::FakeControls controls = testing::fake_window();
    testing::set_default_layout(controls);
    controls.texts[std::string(control::quantity)] = std::to_string(quantity);
    controls.indexes[std::string(control::file_format)] = format;
    RandomSource random(platform::tick_count_ms, platform::reseeds_per_tick_read);
    testing::RunSetup env{controls, folder, random, RunServices{}};
    if (with_address) env.csv.check_url = "https://check.example.com/c/{code}";
    return testing::run_here(env).end == run::RunEnd::Complete;
}

void BM_RunToFile(benchmark::State& state, int format, bool with_address) {
    const std::string folder = temp_folder();
    for (auto _ : state) {
        if (!run_once(format, state.range(0), folder, with_address)) {
            state.SkipWithError("the run failed");
        }
        state.PauseTiming();
        std::filesystem::remove_all(folder + "/data");
        state.ResumeTiming();
    }
    std::filesystem::remove_all(folder);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK_CAPTURE(BM_RunToFile, txt, items::text_file, true)
    ->Arg(million)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_CAPTURE(BM_RunToFile, csv, items::csv_file, true)
    ->Arg(million)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_CAPTURE(BM_RunToFile, xlsx, items::xlsx_file, true)
    ->Arg(million)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_CAPTURE(BM_RunToFile, xlsx_without_address, items::xlsx_file, false)
    ->Arg(million)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Peak resident memory (KiB) of a fresh child process making a workbook of `quantity` rows.
long peak_memory_kib(std::int64_t quantity) {
    const std::string folder = temp_folder();
    const pid_t child = fork();
    if (child == 0) _exit(run_once(items::xlsx_file, quantity, folder) ? 0 : 1);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    std::filesystem::remove_all(folder);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : -1;
}

}  // namespace
}  // namespace marvanel::bench

int main(int argc, char** argv) {
    using namespace marvanel::bench;
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto it = reporter.lines_per_second.find("BM_RunToFile/xlsx/1000000/iterations:2/real_time");
    if (it != reporter.lines_per_second.end()) {
        std::printf("\nworkbook rows per second: %.0f (goal >= 200000)\n", it->second);
    }
    // On a shared machine the wall clock counts other processes' time too: the CPU time of
    // all of the run's threads shows what the run itself costs.
    const std::string folder = temp_folder();
    rusage before{};
    rusage after{};
    getrusage(RUSAGE_SELF, &before);
    const auto started = std::chrono::steady_clock::now();
    run_once(marvanel::items::xlsx_file, million, folder);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    getrusage(RUSAGE_SELF, &after);
    std::filesystem::remove_all(folder);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    const double cpu = seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) -
                       seconds(before.ru_stime);
    std::printf("one workbook of 1M rows: %.2f s wall, %.2f s CPU of all threads, %.0f rows per CPU second\n",
                wall, cpu, static_cast<double>(million) / cpu);
    for (const std::int64_t quantity : {100'000L, 3'000'000L}) {
        std::printf("peak memory of a workbook of %ld rows: %ld KiB\n",
                    static_cast<long>(quantity), peak_memory_kib(quantity));
    }
}
