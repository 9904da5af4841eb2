// SPDX-License-Identifier: MIT
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace marvanel::bench {

/// One whole process as a benchmark sees it.
struct Timing {
    double seconds = -1;  // wall time; negative when the run failed
    long peak_kib = 0;    // peak resident memory
};

/// Runs a command once, standard input from `input`, standard output dropped (commands
/// name what they wrote there).
inline Timing run_command(const std::vector<std::string>& args,
                          const std::string& input = "/dev/null") {
    ::sync();              // earlier runs' dirty pages are not this run's to write
    std::fflush(nullptr);  // or the child writes what this process has buffered again
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen(input.c_str(), "r", stdin)) {
            _exit(126);
        }
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return {seconds, usage.ru_maxrss};
}

}  // namespace marvanel::bench
