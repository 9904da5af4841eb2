// SPDX-License-Identifier: MIT
// Code generation throughput against an mt19937 baseline of the same shape, the full run
// into a real file, and peak memory against the quantity.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>

#include "bench/bench_support.h"
#include "core/code_lines.h"
#include "core/control_names.h"
#include "platform/shared_file.h"
#include "platform/tick_counter.h"
#include "run/run_generation.h"
#include "tests/support/fake_window.h"

namespace marvanel::bench {
namespace {

constexpr std::int32_t million = 1'000'000;

void BM_GenerateDiscard(benchmark::State& state) {
    RandomSource random(platform::tick_count_ms);
    const GenerationSettings settings = default_layout(static_cast<std::int32_t>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        generate_codes(settings, random, [&](std::string_view block) {
            benchmark::DoNotOptimize(block.data());
            bytes += block.size();
        });
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_GenerateToFile(benchmark::State& state) {
    RandomSource random(platform::tick_count_ms);
    const GenerationSettings settings = default_layout(static_cast<std::int32_t>(state.range(0)));
    const std::string folder = temp_folder();
    const std::string path = folder + "/codes.txt";
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto opened = platform::open_shared(path);
        auto& file = std::get<platform::SharedFile>(opened);
        generate_codes(settings, random, [&](std::string_view block) {
            if (!block.empty()) platform::append_all(file, block);
            bytes += block.size();
        });
        file.close();
        state.PauseTiming();
        std::filesystem::remove(path);
        state.ResumeTiming();
    }
    std::filesystem::remove_all(folder);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// The same lines built the obvious way with std::mt19937, one draw per digit.
void BM_Mt19937Baseline(benchmark::State& state) {
    std::mt19937 engine(42);
    const auto quantity = static_cast<std::int32_t>(state.range(0));
    const std::int32_t width = static_cast<std::int32_t>(std::to_string(999 + quantity).size());
    std::size_t bytes = 0;
    std::string block;
    for (auto _ : state) {
        for (std::int32_t line = 1; line <= quantity; ++line) {
            if (line % 100 == 0) {
                benchmark::DoNotOptimize(block.data());
                bytes += block.size();
                block.clear();
            }
            const std::string number = std::to_string(999 + line);
            block += "ok";
            block.append(static_cast<std::size_t>(width) - number.size(), '0');
            block += number;
            for (int length : {5, 4, 4, 4, 4}) {
                block += '-';
                for (int i = 0; i < length; ++i) block += static_cast<char>('0' + engine() % 10);
            }
            block += "\r\n";
        }
        bytes += block.size();
        block.clear();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// The whole run, from the generate action to the closed file, over fake controls.
void BM_RunGeneration(benchmark::State& state) {
    testing::FakeControls controls = testing::fake_window();
    testing::set_default_layout(controls);
    controls.texts[std::string(control::quantity)] = std::to_string(state.range(0));
    RandomSource random(platform::tick_count_ms);
    const std::string folder = temp_folder();
    int second = 0;
    RunServices services;
    services.tick = platform::tick_count_ms;
    services.now = [&] { return platform::ClockReading{2012, 2, 26, 14, 13, second}; };
    services.shell_open = [](const std::string&) {};
    RunEnvironment env{controls, folder, random, services};
    for (auto _ : state) {
        run_generation(env);
        state.PauseTiming();
        std::filesystem::remove_all(folder + "/data");
        state.ResumeTiming();
    }
    std::filesystem::remove_all(folder);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_GenerateDiscard)->Arg(million)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateToFile)->Arg(million)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mt19937Baseline)->Arg(million)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateDiscard)->Arg(10 * million)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RunGeneration)->Arg(10 * million)->Unit(benchmark::kMillisecond)->Iterations(3);

// Peak resident memory (KiB) of a fresh child process generating `quantity` lines.
long peak_memory_kib(std::int32_t quantity) {
    const pid_t child = fork();
    if (child == 0) {
        RandomSource random(platform::tick_count_ms);
        std::size_t bytes = 0;
        generate_codes(default_layout(quantity), random,
                       [&](std::string_view block) { bytes += block.size(); });
        _exit(bytes > 0 ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    return usage.ru_maxrss;
}

}  // namespace
}  // namespace marvanel::bench

int main(int argc, char** argv) {
    using namespace marvanel::bench;
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto rate = [&](const std::string& name) {
        const auto it = reporter.lines_per_second.find(name);
        return it == reporter.lines_per_second.end() ? 0.0 : it->second;
    };
    const double ours = rate("BM_GenerateDiscard/1000000");
    const double baseline = rate("BM_Mt19937Baseline/1000000");
    if (ours > 0 && baseline > 0) {
        std::printf("\ngenerate_codes / mt19937 baseline speed ratio: %.2f (goal >= 0.5)\n",
                    ours / baseline);
    }
    const auto& seconds = reporter.seconds_per_iteration;
    const auto run = seconds.find("BM_RunGeneration/10000000/iterations:3");
    const auto discard = seconds.find("BM_GenerateDiscard/10000000/iterations:3");
    if (run != seconds.end() && discard != seconds.end()) {
        std::printf(
            "run_generation to a closed file / generate_codes discarding, 10M lines: "
            "%.3f s / %.3f s = %.2f (goal <= 1.3)\n",
            run->second, discard->second, run->second / discard->second);
    }
    for (std::int32_t quantity : {100'000, 10'000'000}) {
        std::printf("peak memory generating %d lines: %ld KiB\n", quantity,
                    peak_memory_kib(quantity));
    }
    benchmark::Shutdown();
    return 0;
}
