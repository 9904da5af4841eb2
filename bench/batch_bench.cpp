// SPDX-License-Identifier: MIT
// The batch mode as a whole process, all in one run: 10M default-layout lines written to a
// file in the exact and the secure mode beside dd writing as many bytes to a file in the
// same folder; a whole code space of 10^7 codes beside 10^7 lines from a large space; the
// peak memory of each; and the mt19937 baseline building the default lines in memory.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/process_timing.h"

namespace marvanel::bench {
namespace {

constexpr int quantity = 10'000'000;
constexpr int repeats = 3;

// Best wall time of a few runs of a command, with its peak memory. `output` is removed
// before each run, so every run writes a new file.
Timing time_command(const std::vector<std::string>& args, const std::string& output) {
    Timing best{1e9, 0};
    for (int r = 0; r < repeats; ++r) {
        std::filesystem::remove(output);
        const Timing run = run_command(args);
        if (run.seconds < 0) return {};
        best.seconds = std::min(best.seconds, run.seconds);
        best.peak_kib = std::max(best.peak_kib, run.peak_kib);
    }
    std::filesystem::remove(output);
    return best;
}

double time_baseline() {
    double best = 1e9;
    for (int r = 0; r < repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(mt19937_lines(quantity));
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// A settings file of these sections; an empty one is the first start's layout.
std::string settings_file(const std::string& folder, const char* name, const char* sections) {
    const std::string path = folder + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file) {
        std::fputs(sections, file);
        std::fclose(file);
    }
    return path;
}

// One zone of `digits` digits and no sequence: a code space of 10^digits codes.
constexpr const char* one_digit_zone =
    "[Sequence]\r\nSeq=no\r\n[part2]\r\nselect=no\r\n[part3]\r\nselect=no\r\n"
    "[part4]\r\nselect=no\r\n[part5]\r\nselect=no\r\n[part1]\r\nlong=";

void report(const char* what, const Timing& timing) {
    std::printf("  %-44s: %7.3f s, peak %6.1f MB\n", what, timing.seconds,
                static_cast<double>(timing.peak_kib) / 1024.0);
}

void ratio(const char* what, const Timing& a, const Timing& b, double goal) {
    const double value = a.seconds / b.seconds;
    std::printf("  %-44s: %5.2f (goal <= %.1f) %s\n", what, value, goal,
                a.seconds > 0 && b.seconds > 0 && value <= goal ? "met" : "NOT MET");
}

}  // namespace
}  // namespace marvanel::bench

int main() {
    using namespace marvanel::bench;
    // A folder of the system's temporary directory: the runs and dd write to one file system.
    const std::string folder = temp_folder();
    const std::string output = folder + "/codes.txt";
    const std::string first_start = settings_file(folder, "first.ini", "");
    // The list of zone 1 lacks "3": index 6 is 7 digits, index 19 is 20 digits.
    const std::string seven = settings_file(folder, "seven.ini",
                                            (std::string(one_digit_zone) + "6\r\n").c_str());
    const std::string twenty = settings_file(folder, "twenty.ini",
                                             (std::string(one_digit_zone) + "19\r\n").c_str());
    const auto batch = [&](const std::string& settings, const char* mode) {
        return time_command({MARVANEL_EXECUTABLE, "generate", "--settings", settings,
                             "--quantity", std::to_string(quantity), "--output", output, "--no-register", mode},
                            output);
    };
    // 10M default lines are 38 bytes each, 3800 to a block of 100.
    const Timing dd = time_command({"/bin/dd", "if=/dev/zero", "of=" + output, "bs=3800",
                                    "count=" + std::to_string(quantity / 100), "status=none"},
                                   output);
    const Timing exact = batch(first_start, "--exact");
    const Timing secure = batch(first_start, "--secure");
    const Timing whole_space = batch(seven, "--exact");
    const Timing large_space = batch(twenty, "--exact");
    const double baseline = time_baseline();
    std::printf("10M lines each, best of %d runs, files in %s:\n", repeats, folder.c_str());
    report("dd bs=3800 to a file (the floor)", dd);
    report("generate --exact, default layout", exact);
    report("generate --secure, default layout", secure);
    report("generate, 10^7 of 10^7 codes (7 digits)", whole_space);
    report("generate, 10^7 of 10^20 codes (20 digits)", large_space);
    std::printf("  %-44s: %7.3f s\n", "mt19937 baseline, default lines in memory", baseline);
    std::printf("ratios:\n");
    ratio("exact / dd", exact, dd, 3.0);
    ratio("secure / dd", secure, dd, 1.5);
    ratio("whole code space / large code space", whole_space, large_space, 3.0);
    std::filesystem::remove_all(folder);
    return 0;
}
