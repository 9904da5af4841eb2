// SPDX-License-Identifier: MIT
// The register as a whole process, all in one run: 10M default-layout secure lines with and
// without the register (which already holds 10M codes), the register's bytes per code, the
// peak memory of adding 1M codes to a small and to a large register, and `verify -`
// look-ups per second. MARVANEL_BENCH_LARGE=1 adds a register of 100M codes, which takes
// long to build.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/process_timing.h"

namespace marvanel::bench {
namespace {

// `generate` of the first start's layout in secure mode into `output`, registered in
// `reg` unless it is empty.
Timing generate(const std::string& folder, long quantity, const std::string& output,
                const std::string& reg) {
    std::vector<std::string> args = {MARVANEL_EXECUTABLE,
                                     "generate",
                                     "--settings",
                                     folder + "/set.ini",
                                     "--secure",
                                     "--quantity",
                                     std::to_string(quantity),
                                     "--output",
                                     output,
                                     "--quiet"};
    if (reg.empty()) {
        args.push_back("--no-register");
    } else {
        args.insert(args.end(), {"--register", reg});
    }
    std::filesystem::remove(output);
    return run_command(args);
}

std::uint64_t register_bytes(const std::string& reg) {
    std::uint64_t bytes = 0;
    for (const char* suffix : {"", "-wal"}) {
        std::error_code ignored;
        const auto size = std::filesystem::file_size(reg + suffix, ignored);
        if (!ignored) bytes += size;
    }
    return bytes;
}

void report(const char* what, const Timing& timing) {
    std::printf("  %-52s: %8.2f s, peak %7.1f MB\n", what, timing.seconds,
                static_cast<double>(timing.peak_kib) / 1024.0);
}

void goal(const char* what, double value, const char* unit, double limit, bool at_most) {
    const bool met = at_most ? value <= limit : value >= limit;
    std::printf("  %-52s: %10.2f %s (goal %s %.0f) %s\n", what, value, unit,
                at_most ? "<=" : ">=", limit, met ? "met" : "NOT MET");
}

}  // namespace
}  // namespace marvanel::bench

int main() {
    using namespace marvanel::bench;
    const std::string folder = temp_folder();
    if (FILE* settings = std::fopen((folder + "/set.ini").c_str(), "wb")) std::fclose(settings);
    const std::string big = folder + "/big.db";
    const std::string small = folder + "/small.db";
    const std::string codes = folder + "/codes.txt";
    constexpr long ten_million = 10'000'000;
    std::printf("The register, secure mode, default layout (38-byte lines):\n");

    const Timing fill = generate(folder, ten_million, codes, big);
    report("10M codes into an empty register", fill);
    const double bytes_per_code =
        static_cast<double>(register_bytes(big)) / static_cast<double>(ten_million);

    // verify reads the first 1M lines of that batch.
    const std::string million = folder + "/million.txt";
    std::system(("head -n 1000000 " + codes + " > " + million).c_str());
    const Timing verify =
        run_command({MARVANEL_EXECUTABLE, "verify", "-", "--register", big}, million);
    report("verify - of 1M codes", verify);

    const Timing plain = generate(folder, ten_million, folder + "/plain.txt", "");
    const Timing registered = generate(folder, ten_million, folder + "/second.txt", big);
    report("10M lines, --no-register", plain);
    report("10M lines into a register of 10M codes", registered);

    const Timing small_fill = generate(folder, 1'000'000, folder + "/s1.txt", small);
    const Timing small_add = generate(folder, 1'000'000, folder + "/s2.txt", small);
    const Timing big_add = generate(folder, 1'000'000, folder + "/b1.txt", big);
    report("1M into an empty register", small_fill);
    report("1M more into a register of 1M codes", small_add);
    report("1M more into a register of 20M codes", big_add);

    if (const char* large = std::getenv("MARVANEL_BENCH_LARGE"); large && *large == '1') {
        const std::string huge = folder + "/huge.db";
        for (int n = 0; n < 10; ++n) {
            generate(folder, ten_million, folder + "/h.txt", huge);
        }
        report("1M more into a register of 100M codes",
               generate(folder, 1'000'000, folder + "/h1.txt", huge));
        std::printf("  %-52s: %10.1f B\n", "disk bytes per code, 100M register",
                    static_cast<double>(register_bytes(huge)) / 1e8);
    }

    std::printf("Goals:\n");
    goal("register overhead (10M into 10M vs --no-register)", registered.seconds / plain.seconds,
         "x", 5, true);
    goal("disk bytes per registered code (10M register)", bytes_per_code, "B", 40, true);
    goal("verify - look-ups per second", 1e6 / verify.seconds, "/s", 100'000, false);
    std::printf("  %-52s: %.1f MB at 1M, %.1f MB at 20M\n", "peak memory adding 1M codes",
                static_cast<double>(small_add.peak_kib) / 1024.0,
                static_cast<double>(big_add.peak_kib) / 1024.0);
    std::filesystem::remove_all(folder);
    return 0;
}
