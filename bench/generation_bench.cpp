// SPDX-License-Identifier: MIT
// Code generation throughput against an mt19937 baseline of the same shape, the secure mode
// against the exact one, the repeat check, the full run with and without progress watching,
// and peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <thread>

#include "bench/bench_support.h"
#include "core/code_lines.h"
#include "core/control_names.h"
#include "core/repeat_gate.h"
#include "platform/secure_bytes.h"
#include "platform/shared_file.h"
#include "platform/tick_counter.h"
#include "generation/background_run.h"
#include "generation/run_generation.h"
#include "tests/support/fake_window.h"
#include "tests/support/run_here.h"

namespace marvanel::bench {
namespace {

// The benchmark names that main looks up are built from these counts, as in
// "BM_GenerateDiscard/1000000".
constexpr std::int32_t million = 1'000'000;

// Makes every line of the default layout on each iteration and drops each block after counting its
// bytes.
void BM_GenerateDiscard(benchmark::State& state) {
    // One source serves all iterations, so each iteration continues from the state the previous
    // one left.
    RandomSource random(platform::tick_count_ms, platform::reseeds_per_tick_read);
    const GenerationSettings settings = default_layout(static_cast<std::int32_t>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        // DoNotOptimize on each block keeps the compiler from removing the work that built it.
        generate_codes(settings, random, [&](std::string_view block, std::int32_t) {
            benchmark::DoNotOptimize(block.data());
            bytes += block.size();
            return true;
        });
    }
    // Items are lines, so items_per_second is lines a second, which RateReporter records for the
    // speed ratio in main.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// The default layout, in the secure mode, or without the sequence part (so every line goes
// through the repeat check when `checked`).
enum class Variant {
    Secure,
    NoSequenceUnchecked,
    NoSequenceChecked,
    SecureNoSequenceUnchecked,
    SecureNoSequenceChecked
};

// Starts in the exact mode and switches to the secure one for the three secure variants. Every
// variant except Secure drops the sequence part. Only the two Checked variants get a RepeatGate;
// for the others the gate pointer stays null.
std::size_t generate_variant(Variant variant, std::int32_t quantity, RandomSource& exact,
                             SecureRandom& secure) {
    GenerationSettings settings = default_layout(quantity);
    // Both generators are handed over, and the mode field decides which one draws.
    LineSources sources{RandomMode::Exact, &exact, &secure};
    std::unique_ptr<RepeatGate> gate;
    const bool secure_mode = variant == Variant::Secure ||
                             variant == Variant::SecureNoSequenceUnchecked ||
                             variant == Variant::SecureNoSequenceChecked;
    if (secure_mode) sources.mode = RandomMode::Secure;
    if (variant != Variant::Secure) settings.sequence_enabled = false;
    if (variant == Variant::NoSequenceChecked || variant == Variant::SecureNoSequenceChecked) {
        // The gate is built after the sequence is turned off, so it sees the same settings the
        // lines are made with. It is sized by the quantity.
        gate = std::make_unique<RepeatGate>(settings, static_cast<std::uint64_t>(quantity));
    }
    std::size_t bytes = 0;
    // gate.get() is null for the unchecked variants.
    generate_codes(settings, sources, gate.get(), [&](std::string_view block, std::int32_t) {
        benchmark::DoNotOptimize(block.data());
        bytes += block.size();
        return true;
    });
    return bytes;
}

// Both generators are made once per benchmark, so their state carries across iterations. The bytes
// are summed over all iterations.
void BM_Variant(benchmark::State& state, Variant variant) {
    RandomSource exact(platform::tick_count_ms, platform::reseeds_per_tick_read);
    SecureRandom secure(platform::fill_secure_bytes);
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes +=
            generate_variant(variant, static_cast<std::int32_t>(state.range(0)), exact, secure);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// Each iteration opens the file, writes every block, and closes it, all inside the timed region.
// Only the removal of the file is left out of the timing.
void BM_GenerateToFile(benchmark::State& state) {
    RandomSource random(platform::tick_count_ms, platform::reseeds_per_tick_read);
    const GenerationSettings settings = default_layout(static_cast<std::int32_t>(state.range(0)));
    const std::string folder = temp_folder();
    const std::string path = folder + "/codes.txt";
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto opened = platform::open_shared(path);
        // std::get throws std::bad_variant_access if open_shared returned its other alternative.
        auto& file = std::get<platform::SharedFile>(opened);
        generate_codes(settings, random, [&](std::string_view block, std::int32_t) {
            // Empty blocks are not written. DoNotOptimize keeps each write's result alive.
            if (!block.empty()) benchmark::DoNotOptimize(platform::write_all(file, block));
            bytes += block.size();
            return true;
        });
        // A true result from close is reported as a benchmark error.
        if (file.close()) state.SkipWithError("close failed");
        // The removal is left out of the timing, and it makes each iteration start with no file.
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
    std::size_t bytes = 0;
    for (auto _ : state) bytes += mt19937_lines(static_cast<std::int32_t>(state.range(0)));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// The whole run, from the generate action to the closed file, over fake controls: all on
// one thread, or generating on a thread of its own while this one watches its progress ten
// times a second, as the window does.
void BM_RunGeneration(benchmark::State& state, bool watched) {
    // The fake controls start from the default layout, and then the quantity field is set to the
    // benchmark's argument.
    testing::FakeControls controls = testing::fake_window();
    testing::set_default_layout(controls);
    controls.texts[std::string(control::quantity)] = std::to_string(state.range(0));
    RandomSource random(platform::tick_count_ms, platform::reseeds_per_tick_read);
    const std::string folder = temp_folder();
    RunServices services;
    // A fixed clock reading, so every iteration sees the same time.
    services.now = [] { return platform::ClockReading{2012, 2, 26, 14, 13, 12}; };
    testing::RunSetup env{controls, folder, random, services};
    std::size_t progress_texts = 0;
    for (auto _ : state) {
        if (!watched) {
            testing::run_here(env);
        } else if (auto prepared = prepare_run(env.request(), env.environment());
                   std::holds_alternative<PreparedRun>(prepared)) {
            // This branch runs only when prepare_run gives a PreparedRun. Otherwise the iteration
            // does nothing but the cleanup.
            BackgroundRun run(std::move(std::get<PreparedRun>(prepared)));
            while (!run.generated()) {
                // Polls every 100 ms, ten times a second. Summing the digit counts of the
                // written-line figure stands in for building the progress text.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                progress_texts += std::to_string(run.lines_written()).size();
            }
            // finish is called only after generated() reports true.
            run.finish(env.services);
        }
        state.PauseTiming();
        // Removing the data folder without timing it means each run writes into a fresh data
        // folder.
        std::filesystem::remove_all(folder + "/data");
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(progress_texts);
    std::filesystem::remove_all(folder);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The million-line benchmarks let the library choose the iteration count. Their names are what the
// speed ratio in main looks up.
BENCHMARK(BM_GenerateDiscard)->Arg(million)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateToFile)->Arg(million)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mt19937Baseline)->Arg(million)->Unit(benchmark::kMillisecond);
// The 10M benchmarks run exactly three iterations, which adds "/iterations:3" to their names. The
// ratio lambda in main appends that suffix.
BENCHMARK(BM_GenerateDiscard)->Arg(10 * million)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Variant, secure, Variant::Secure)
    ->Arg(10 * million)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_Variant, no_sequence_unchecked, Variant::NoSequenceUnchecked)
    ->Arg(10 * million)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_Variant, no_sequence_checked, Variant::NoSequenceChecked)
    ->Arg(10 * million)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_Variant, secure_no_sequence_unchecked, Variant::SecureNoSequenceUnchecked)
    ->Arg(10 * million)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_Variant, secure_no_sequence_checked, Variant::SecureNoSequenceChecked)
    ->Arg(10 * million)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
// A captured benchmark is named from its capture label, as in
// "BM_RunGeneration/one_thread/10000000/iterations:3".
BENCHMARK_CAPTURE(BM_RunGeneration, one_thread, false)
    ->Arg(10 * million)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_RunGeneration, watched, true)
    ->Arg(10 * million)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Peak resident memory (KiB) of a fresh child process generating `quantity` lines.
long peak_memory_kib(std::int32_t quantity, std::optional<Variant> variant = std::nullopt) {
    // Generates in a forked child, so the peak resident size measured is that run's alone and not
    // the benchmark process's.
    const pid_t child = fork();
    if (child == 0) {
        RandomSource random(platform::tick_count_ms, platform::reseeds_per_tick_read);
        SecureRandom secure(platform::fill_secure_bytes);
        std::size_t bytes = 0;
        // With a variant, the run goes through generate_variant. Without one, it is the default
        // layout in the exact mode, discarded.
        if (variant) {
            bytes = generate_variant(*variant, quantity, random, secure);
        } else {
            generate_codes(default_layout(quantity), random,
                           [&](std::string_view block, std::int32_t) {
                               bytes += block.size();
                               return true;
                           });
        }
        // _exit skips atexit handlers and stdio flushing, so the child does not flush output it
        // inherited from the parent at the fork.
        _exit(bytes > 0 ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    // wait4 returns this child's own resource use, and ru_maxrss is given in KiB on Linux.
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

    // A benchmark that did not run, for example one left out by a filter, gives 0, and the speed
    // ratio is then not printed.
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
    // Compares seconds per iteration of two 10M benchmarks and prints nothing if either of them is
    // missing.
    const auto ratio = [&](const char* what, const std::string& a, const std::string& b,
                           const char* goal) {
        const auto& seconds = reporter.seconds_per_iteration;
        const auto x = seconds.find(a + "/10000000/iterations:3");
        const auto y = seconds.find(b + "/10000000/iterations:3");
        if (x == seconds.end() || y == seconds.end()) return;
        std::printf("%s, 10M lines: %.3f s / %.3f s = %.2f (goal %s)\n", what, x->second, y->second,
                    x->second / y->second, goal);
    };
    ratio("a whole run on one thread / generate_codes discarding",
          "BM_RunGeneration/one_thread", "BM_GenerateDiscard", "<= 1.3");
    // The secure mode is measured against the exact discarding run of the same default layout.
    ratio("secure mode / exact mode", "BM_Variant/secure", "BM_GenerateDiscard", "<= 1.0");
    ratio(
        "repeat check on / off, no sequence, exact mode (most lines of the cycling exact "
        "chain are redrawn)",
        "BM_Variant/no_sequence_checked", "BM_Variant/no_sequence_unchecked", "<= 1.5");
    ratio("repeat check on / off, no sequence, secure mode",
          "BM_Variant/secure_no_sequence_checked", "BM_Variant/secure_no_sequence_unchecked",
          "<= 1.5");
    ratio("run watched for progress / run alone", "BM_RunGeneration/watched",
          "BM_RunGeneration/one_thread", "<= 1.05");
    // Memory is measured after all benchmarks, in fresh children. Comparing 100,000 with
    // 10,000,000 lines shows whether the peak grows with the quantity.
    for (std::int32_t quantity : {100'000, 10'000'000}) {
        std::printf("peak memory generating %d lines: %ld KiB\n", quantity,
                    peak_memory_kib(quantity));
    }
    // Only three of the five variants get a memory figure.
    const std::pair<const char*, Variant> variants[] = {
        {"secure mode", Variant::Secure},
        {"no sequence, unchecked", Variant::NoSequenceUnchecked},
        {"no sequence, repeat check", Variant::NoSequenceChecked}};
    for (const auto& [name, variant] : variants) {
        std::printf("peak memory, %s, 10000000 lines: %ld KiB\n", name,
                    peak_memory_kib(10'000'000, variant));
    }
    benchmark::Shutdown();
    return 0;
}
