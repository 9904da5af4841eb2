// SPDX-License-Identifier: MIT
// The batch mode as a whole process, 10M default-layout lines to /dev/null, in the exact and
// the secure mode, beside the I/O floor (dd writing the same bytes) and the mt19937 baseline
// building the same lines in memory, all in one run.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace marvanel::bench {
namespace {

constexpr int quantity = 10'000'000;
constexpr int repeats = 3;

// Best wall time of a few runs of a command, in seconds; negative when it failed.
double time_command(const std::vector<std::string>& args) {
    double best = 1e9;
    for (int r = 0; r < repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = fork();
        if (child == 0) {
            // The batch mode names the file it wrote on standard output: not wanted here.
            if (FILE* null = std::freopen("/dev/null", "w", stdout); !null) _exit(126);
            std::vector<char*> argv;
            for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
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

}  // namespace
}  // namespace marvanel::bench

int main() {
    using namespace marvanel::bench;
    const std::string folder = temp_folder();
    // No set.ini there: the defaults, whose 10M lines are 38 bytes each, 3800 to a block.
    const std::string settings = folder + "/set.ini";
    const auto batch = [&](const char* mode) {
        return time_command({MARVANEL_EXECUTABLE, "--batch", "--settings", settings, "--quantity",
                             std::to_string(quantity), "--output", "/dev/null", mode});
    };
    const double exact = batch("--exact");
    const double secure = batch("--secure");
    const double dd = time_command({"/bin/dd", "if=/dev/zero", "of=/dev/null", "bs=3800",
                                    "count=" + std::to_string(quantity / 100), "status=none"});
    const double baseline = time_baseline();
    std::printf("10M lines, best of %d runs:\n", repeats);
    std::printf("  marvanel --batch --exact  : %.3f s\n", exact);
    std::printf("  marvanel --batch --secure : %.3f s\n", secure);
    std::printf("  dd bs=3800 (I/O floor)    : %.3f s\n", dd);
    std::printf("  mt19937 baseline (memory) : %.3f s\n", baseline);
    std::printf(
        "ratios: exact / dd %.1f, secure / dd %.1f, exact / mt19937 %.2f, "
        "secure / mt19937 %.2f, secure / exact %.2f\n",
        exact / dd, secure / dd, exact / baseline, secure / baseline, secure / exact);
    std::filesystem::remove_all(folder);
    return 0;
}
