// SPDX-License-Identifier: MIT
// The register as a whole process, all in one run: 10M default-layout secure lines with and
// without the register (which already holds 10M codes), the register's bytes per code, the
// peak memory of adding 1M codes to a small and to a large register, `verify -` look-ups
// per second, the latency of checks (wrk, 50 a second) while a 10M batch is registered,
// and the code hash three ways: libsodium's state copied per code, the key block once, and
// four lanes. MARVANEL_BENCH_LARGE=1 adds a register of 100M codes, which takes long to
// build. MARVANEL_BENCH_VERIFY_ONLY=N runs only the look-ups, in a register of N codes.
#include <signal.h>
#include <sodium.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "bench/process_timing.h"
#include "registry/code_key.h"
#include "registry/sqlite_store.h"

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

// The codes file and the checks file beside it, with their logs.
std::uint64_t register_bytes(const std::string& reg) {
    // Strips the last three characters, assumed to be ".db", so "big.db" gives "big-checks.db";
    // the codes file, the checks file and each one's "-wal" log are summed.
    const std::string checks = reg.substr(0, reg.size() - 3) + "-checks.db";
    std::uint64_t bytes = 0;
    for (const std::string& file : {reg, reg + "-wal", checks, checks + "-wal"}) {
        std::error_code ignored;
        // The error_code form lets a file that does not exist, such as a log already folded back,
        // add nothing instead of throwing.
        const auto size = std::filesystem::file_size(file, ignored);
        if (!ignored) bytes += size;
    }
    return bytes;
}

void report(const char* what, const Timing& timing) {
    std::printf("  %-52s: %8.2f s, peak %7.1f MB\n", what, timing.seconds,
                static_cast<double>(timing.peak_kib) / 1024.0);
}

void goal(const char* what, double value, const char* unit, double limit, bool at_most) {
    // at_most picks the direction: a ratio of 3.2 against a limit of 5 with at_most true is met; a
    // rate of 80000 against 100000 with at_most false is not.
    const bool met = at_most ? value <= limit : value >= limit;
    std::printf("  %-52s: %10.2f %s (goal %s %.0f) %s\n", what, value, unit,
                at_most ? "<=" : ">=", limit, met ? "met" : "NOT MET");
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// 10M hashes of codes of the default layout's shape (1M codes, ten times over), three ways.
void hash_figures() {
    // 1M distinct codes hashed over 10 rounds give the 10M hashes the heading reports.
    constexpr int count = 1'000'000;
    constexpr int rounds = 10;
    std::vector<std::string> codes;
    codes.reserve(count);
    for (int n = 0; n < count; ++n) {
        // Each code is "MV", an 8-digit serial from 10000000 to 10999999, a middle number that
        // varies with n, and a fixed tail, so codes differ in content and slightly in length.
        codes.push_back("MV" + std::to_string(10'000'000 + n) + "-" +
                        std::to_string(1'000'000'007ull * static_cast<unsigned>(n) % 999'999'937) +
                        "-7Q4K-2M9X-A1B2");
    }
    registry::CodeKey::Bytes key_bytes{};
    // A fixed key of bytes 0, 1, 2, and so on keeps the three ways hashing the same inputs under
    // the same key.
    for (std::size_t k = 0; k < key_bytes.size(); ++k) key_bytes[k] = static_cast<unsigned char>(k);
    const registry::CodeKey key(key_bytes);
    std::uint64_t check = 0;

    auto start = std::chrono::steady_clock::now();
    crypto_generichash_state keyed;
    // The keyed state is set up once with a 16-byte output; each code below copies it, so init
    // never runs again inside the loop.
    crypto_generichash_init(&keyed, key_bytes.data(), key_bytes.size(), 16);
    for (int round = 0; round < rounds; ++round) {
        for (const std::string& code : codes) {
            crypto_generichash_state state = keyed;
            crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(code.data()),
                                      code.size());
            unsigned char out[16];
            crypto_generichash_final(&state, out, sizeof out);
            // Every way folds part of its output into check, and check is printed, so the results
            // stay in use.
            check += out[0];
        }
    }
    const double copied = seconds_since(start);

    start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round) {
        for (const std::string& code : codes) check += key.hash(code);
    }
    const double once = seconds_since(start);

    std::vector<std::string_view> views(codes.begin(), codes.end());
    std::vector<std::uint64_t> out(views.size());
    start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round) {
        // hash_many fills out with one hash per view; one element per round is summed, and
        // out[round] stays in range since round is below 10.
        key.hash_many(views, out);
        check += out[static_cast<std::size_t>(round)];
    }
    const double lanes = seconds_since(start);

    std::printf("The code hash, 10M hashes of %zu-byte codes, one thread (checksum %llu):\n",
                codes.front().size(), static_cast<unsigned long long>(check % 10));
    std::printf("  %-52s: %8.2f s\n", "libsodium, keyed state copied per code", copied);
    std::printf("  %-52s: %8.2f s\n", "key block once, one compression per code", once);
    std::printf("  %-52s: %8.2f s (AVX2 %s)\n", "the same, four codes per compression", lanes,
                registry::KeyedBlake2b::avx2_available() ? "yes" : "no: scalar");
}

// Eight level-0 runs of 1M codes merged into one, in steps: how long the longest step held
// the write lock, and the disk peak (codes file and log) per code on the way.
void merge_figures(const std::string& folder) {
    // 1 << 20 is 1048576 codes per run, eight runs in all.
    constexpr std::uint64_t per_run = 1 << 20;
    const std::string db = folder + "/merge.db";
    double longest = 0;
    double claim_held = 0;
    std::uint64_t peak = 0;
    int steps = 0;
    auto last = std::chrono::steady_clock::now();
    registry::SqliteTuning tuning;
    // Each merge step is timed from the commit before it: the claim's, or the last step's.
    tuning.inside_claim = [&] {
        claim_held = seconds_since(last);
        last = std::chrono::steady_clock::now();
    };
    tuning.after_merge_step = [&] {
        ++steps;
        // The step's time is measured from the previous hook, and the register's disk size is
        // sampled after each step to track the peak.
        longest = std::max(longest, seconds_since(last));
        peak = std::max(peak, register_bytes(db));
        last = std::chrono::steady_clock::now();
    };
    auto reg = registry::open_sqlite_register(db, folder + "/merge.key", registry::OpenMode::Writer, tuning);
    // The batch is declared for all 8 runs' codes up front, and each claim below adds one run to
    // it.
    const std::int64_t batch = reg->begin_batch({"t", "secure", "l", "k", 8 * per_run, "/f", "h"});
    std::vector<registry::ClaimedCode> codes(per_run);
    std::uint64_t z = 1;
    for (int run = 0; run < 8; ++run) {
        for (std::uint64_t k = 0; k < per_run; ++k) {
            // A 64-bit linear congruential step with an xor-shift on top gives each code a
            // spread-out value, with no set of values kept.
            z = z * 6364136223846793005ull + 1442695040888963407ull;
            // Sequence numbers run on across runs: run r, index k gets r * 1048576 + k + 1, so run
            // 1's first code is 1048577.
            codes[k] = {z ^ (z >> 29), static_cast<std::int64_t>(run * per_run + k + 1)};
        }
        last = std::chrono::steady_clock::now();
        const auto start = last;
        reg->claim(batch, codes);
        // Only the 8th claim is printed, since the label ties the merge to the claim that starts
        // it; claim_held then holds that claim's time before its commit.
        if (run == 7) {
            std::printf("  %-52s: %8.2f s, %.2f s of it the claim before its commit\n",
                        "8th claim of 1M codes, with the merge it starts", seconds_since(start),
                        claim_held);
        }
    }
    std::printf("  %-52s: %d steps, longest %.2f s, disk peak %.1f B/code\n",
                "merge of 8 runs of 1M codes", steps, longest,
                static_cast<double>(peak) / static_cast<double>(8 * per_run));
}

// The port a service started with --listen 127.0.0.1:0 names in its log; 0 when none.
int service_port(const std::string& log) {
    // Polls the log up to 200 times, 100 ms apart, about 20 seconds, because the service writes
    // its port only once it is listening.
    for (int tries = 0; tries < 200; ++tries) {
        std::ifstream in(log);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        const auto at = text.find("http://127.0.0.1:");
        if (at != std::string::npos) return std::atoi(text.c_str() + at + 17);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

pid_t spawn(const std::vector<std::string>& args, const std::string& log) {
    // Flushed first so the forked child does not write this process's buffered output a second
    // time.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen(log.c_str(), "w", stderr)) {
            _exit(126);
        }
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        // Unlike run_command, execvp searches PATH, and the child's stderr goes to `log`, where
        // service_port looks for the address; the caller must wait for or kill the child.
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

struct Latency {
    // wrk's figures are kept as the text it prints, units included; non_2xx stays "0" when no
    // Non-2xx line is found.
    std::string p50, p99, max, requests, non_2xx = "0";
};

// Checks by wrk at 50 a second against the service on `reg`, while `generate` registers
// `quantity` more codes into it; the latencies wrk saw, for as long as the batch ran.
Latency check_latency_during_batch(const std::string& folder, const std::string& reg,
                                   const std::string& genuine_codes, long quantity,
                                   int wrk_seconds) {
    const std::string log = folder + "/serve.log";
    const pid_t service =
        spawn({MARVANEL_EXECUTABLE, "serve", "--listen", "127.0.0.1:0", "--register", reg,
               "--rate-per-minute", "1000000000", "--rate-burst", "1000000000"},
              log);
    const int port = service_port(log);
    Latency latency;
    // Without a port the service is stopped and reaped, and the empty Latency is returned, so the
    // batch never starts.
    if (port == 0) {
        kill(service, SIGTERM);
        waitpid(service, nullptr, 0);
        return latency;
    }
    const auto start = std::chrono::steady_clock::now();
    // The batch runs concurrently with wrk; start is taken before it, so the printed time covers
    // the batch from spawn to exit.
    const pid_t batch = spawn({MARVANEL_EXECUTABLE, "generate", "--settings", folder + "/set.ini",
                               "--secure", "--quantity", std::to_string(quantity), "--output",
                               folder + "/during.txt", "--quiet", "--register", reg},
                              folder + "/generate.log");
    // wrk runs a fixed time: as long as such a batch took just before.
    const std::string wrk = "MARVANEL_BENCH_CODES=" + genuine_codes + " wrk -t1 -c1 -d" +
                            std::to_string(wrk_seconds) + "s --latency -s " + MARVANEL_SOURCE_DIR +
                            "/bench/check_latency.lua http://127.0.0.1:" + std::to_string(port) +
                            "/ 2>&1";
    std::string output;
    if (FILE* pipe = popen(wrk.c_str(), "r")) {
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
        pclose(pipe);
    }
    int status = 0;
    // The batch is waited for after wrk ends, so a batch longer than wrk's time is still timed to
    // its end.
    waitpid(batch, &status, 0);
    std::printf("  %-52s: %8.2f s (wrk ran %d s)\n", "the batch under checks", seconds_since(start),
                wrk_seconds);
    kill(service, SIGTERM);
    waitpid(service, nullptr, 0);
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "Latency") {
            std::string avg, stdev;
            // wrk's Latency row reads avg, stdev, max, so the third word after the label is the
            // maximum.
            words >> avg >> stdev >> latency.max;
        } else if (first == "50%") {
            words >> latency.p50;
        } else if (first == "99%") {
            words >> latency.p99;
        } else if (line.find("requests in") != std::string::npos) {
            // In "N requests in T, B read" the first word is the request count.
            latency.requests = first;
        } else if (first == "Non-2xx") {  // "Non-2xx or 3xx responses: N"
            // "Non-2xx or 3xx responses: N" has four words after the first; reading four into the
            // same field leaves N.
            for (int word = 0; word < 4; ++word) words >> latency.non_2xx;
        }
    }
    return latency;
}

}  // namespace
}  // namespace marvanel::bench

namespace marvanel::bench {
namespace {

// `verify -` of the first 1M lines of a batch of `quantity` codes, in a register of them.
double verify_rate(const std::string& folder, long quantity) {
    const std::string reg = folder + "/verify.db";
    const std::string codes = folder + "/verify-codes.txt";
    report("codes into an empty register", generate(folder, quantity, codes, reg));
    const std::string million = folder + "/verify-million.txt";
    // The shell's head keeps the first million lines as the look-ups; with fewer codes it keeps
    // all of them.
    std::system(("head -n 1000000 " + codes + " > " + million).c_str());
    const Timing verify = run_command({MARVANEL_EXECUTABLE, "verify", "-", "--register", reg},
                                      million);
    report("verify - of 1M codes", verify);
    // The rate divides by the lines actually read: quantity 500000 gives 500000 / seconds, any
    // quantity of 1M or more gives 1000000 / seconds.
    return static_cast<double>(std::min(quantity, 1'000'000L)) / verify.seconds;
}

}  // namespace
}  // namespace marvanel::bench

int main() {
    using namespace marvanel::bench;
    const std::string folder = temp_folder();
    if (const char* only = std::getenv("MARVANEL_BENCH_VERIFY_ONLY"); only && *only) {
        // An empty set.ini, so generate runs with the first start's layout.
        if (FILE* settings = std::fopen((folder + "/set.ini").c_str(), "wb")) std::fclose(settings);
        // A value that is not a number, or is below 1, gives a register of 1 code.
        const long quantity = std::max(1L, std::atol(only));
        std::printf("Look-ups in a register of %ld codes:\n", quantity);
        goal("verify - look-ups per second", verify_rate(folder, quantity), "/s", 100'000, false);
        std::filesystem::remove_all(folder);
        return 0;
    }
    if (FILE* settings = std::fopen((folder + "/set.ini").c_str(), "wb")) std::fclose(settings);
    const std::string big = folder + "/big.db";
    const std::string small = folder + "/small.db";
    const std::string codes = folder + "/codes.txt";
    constexpr long ten_million = 10'000'000;
    std::printf("The register, secure mode, default layout (38-byte lines):\n");

    const Timing fill = generate(folder, ten_million, codes, big);
    report("10M codes into an empty register", fill);
    // Measured right after the first batch, while the register holds exactly 10M codes.
    const double bytes_per_code =
        static_cast<double>(register_bytes(big)) / static_cast<double>(ten_million);

    // verify reads the first 1M lines of that batch.
    const std::string million = folder + "/million.txt";
    std::system(("head -n 1000000 " + codes + " > " + million).c_str());
    const Timing verify =
        run_command({MARVANEL_EXECUTABLE, "verify", "-", "--register", big}, million);
    report("verify - of 1M codes", verify);

    // The two 10M runs differ only in registering, so their ratio is the register's overhead; the
    // second brings big to 20M codes.
    const Timing plain = generate(folder, ten_million, folder + "/plain.txt", "");
    const Timing registered = generate(folder, ten_million, folder + "/second.txt", big);
    report("10M lines, --no-register", plain);
    report("10M lines into a register of 10M codes", registered);

    std::printf("Checks while a 10M batch is registered into that register:\n");
    const Latency latency = check_latency_during_batch(
        folder, big, million, ten_million, std::max(1, static_cast<int>(registered.seconds)));
    std::printf("  %-52s: p50 %s, p99 %s, max %s; %s checks, non-2xx %s\n",
                "check latency (wrk, 50 checks/s, 1 connection)", latency.p50.c_str(),
                latency.p99.c_str(), latency.max.c_str(), latency.requests.c_str(),
                latency.non_2xx.c_str());

    const Timing small_fill = generate(folder, 1'000'000, folder + "/s1.txt", small);
    const Timing small_add = generate(folder, 1'000'000, folder + "/s2.txt", small);
    // big now holds 30M codes: the first fill, the second batch and the batch run under checks.
    const Timing big_add = generate(folder, 1'000'000, folder + "/b1.txt", big);
    report("1M into an empty register", small_fill);
    report("1M more into a register of 1M codes", small_add);
    report("1M more into a register of 30M codes", big_add);

    if (const char* large = std::getenv("MARVANEL_BENCH_LARGE"); large && *large == '1') {
        const std::string huge = folder + "/huge.db";
        // Ten batches of 10M build the 100M register before the timed 1M addition.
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
    // The look-up rate assumes the full million lines were verified.
    goal("verify - look-ups per second", 1e6 / verify.seconds, "/s", 100'000, false);
    std::printf("  %-52s: %.1f MB at 1M, %.1f MB at 30M\n", "peak memory adding 1M codes",
                static_cast<double>(small_add.peak_kib) / 1024.0,
                static_cast<double>(big_add.peak_kib) / 1024.0);
    std::printf("Merges:\n");
    merge_figures(folder);
    // The folder is removed before hash_figures, which works in memory only.
    std::filesystem::remove_all(folder);
    hash_figures();
    return 0;
}
