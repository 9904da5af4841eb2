// SPDX-License-Identifier: MIT
#include "generation/run_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <thread>

#include "core/repeat_check.h"
#include "platform/secure_bytes.h"
#include "tests/support/code_lines.h"
#include "tests/support/scripted_tick.h"
#include "tests/support/temp_dir.h"

namespace marvanel {
namespace {

using testing::read_file;

// FNV-1a, 64 bits: a digest of a file's bytes.
std::uint64_t digest(const std::string& bytes) {
    std::uint64_t hash = 1469598103934665603u;
    for (const unsigned char c : bytes) hash = (hash ^ c) * 1099511628211u;
    return hash;
}

// The default layout with a zone of digits and letters and one of letters, so every charset
// size and the four-at-a-time draws with their remainders are used.
GenerationSettings mixed_layout(std::int32_t quantity) {
    GenerationSettings s;
    s.sequence_enabled = true;
    s.sequence_prefix = "ok";
    s.sequence_start = 999;
    s.connector_enabled = true;
    s.connector = "-";
    s.letter_case_mode = letter_case::Mixed;
    s.quantity = quantity;
    s.quantity_text = std::to_string(quantity);
    for (int n = 0; n < zone_count; ++n) s.zones[n] = {true, true, "", 4, ZoneKind::Digits};
    s.zones[0].length = 5;
    s.zones[2] = {true, true, "", 7, ZoneKind::DigitsAndLetters};
    s.zones[3].kind = ZoneKind::Letters;
    return s;
}

struct JobRun {
    RunOutcome outcome;
    std::string bytes;
};

// One job through the worker's path (its writer thread included) into a file.
JobRun run_job(const GenerationSettings& settings, RandomSource& random,
               const std::stop_token& stop = {}) {
    testing::TempDir dir;
    RunJob job;
    job.settings = settings;
    job.exact = &random;
    job.secure_fill = platform::fill_secure_bytes;
    job.sink.path = dir / "codes.txt";
    job.sink.write = platform::write_lines;
    std::atomic<std::int64_t> written{0};
    JobRun run;
    run.outcome = generate_run(job, stop, written);
    run.bytes = read_file(dir / "codes.txt");
    EXPECT_EQ(written.load(), run.outcome.lines_written);
    return run;
}

TEST(RunJob, ExactLinesAreByteForByteThoseOfTheSingleThreadedGenerator) {
    // The digest of these 100,000 lines as the generator made them before it had a writer
    // thread or drew four characters at a time, under the same scripted tick.
    testing::set_tick(5000, 1);
    RandomSource random(testing::scripted_tick);
    const JobRun run = run_job(mixed_layout(100'000), random);
    EXPECT_EQ(run.outcome.lines_written, 100'000);
    EXPECT_FALSE(run.outcome.failure);
    ASSERT_EQ(run.bytes.size(), 3'900'000u);
    EXPECT_EQ(run.bytes.substr(0, 78),
              "ok001000-09417-0586-jNL1rac-BhOF-0368\r\n"
              "ok001001-23973-4356-Nhr6riB-Mfok-0372\r\n");
    EXPECT_EQ(digest(run.bytes), 8305815711543130080u);
}

TEST(RunJob, SecureRunsOnTwoThreadsKeepEveryLineInItsPlace) {
    RandomSource random(testing::scripted_tick);
    for (const std::int32_t quantity : {1, 99, 100, 199, 250'001}) {
        GenerationSettings settings = mixed_layout(quantity);
        settings.random_mode = RandomMode::Secure;
        const JobRun run = run_job(settings, random);
        EXPECT_EQ(run.outcome.lines_written, quantity);
        const auto lines = testing::split_lines(run.bytes);
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(quantity));
        for (std::int32_t i = 0; i < quantity; ++i) {
            // The sequence number says where each line belongs: 1000, 1001, ...
            ASSERT_EQ(std::stoi(lines[static_cast<std::size_t>(i)].substr(2, 6)), 1000 + i)
                << quantity << ": " << lines[static_cast<std::size_t>(i)];
        }
    }
}

TEST(RunJob, AStopInADenseRunEndsItAfterTheBlockBeingWritten) {
    // A whole code space of 10^5 codes: late blocks are nearly all replacements. The write
    // seam asks to stop in its 900th block; no block may follow it.
    GenerationSettings settings;
    settings.zones[0] = {true, true, "", 5, ZoneKind::Digits};
    settings.quantity = 100'000;
    for (const RandomMode mode : {RandomMode::Exact, RandomMode::Secure}) {
        settings.random_mode = mode;
        testing::set_tick(5000, 0);
        RandomSource random(testing::scripted_tick);
        testing::TempDir dir;
        RunJob job;
        job.settings = settings;
        job.exact = &random;
        job.secure_fill = platform::fill_secure_bytes;
        job.gate = make_repeat_check(settings, 100'000, platform::fill_secure_bytes);
        job.sink.path = dir / "codes.txt";
        std::stop_source stop;
        int blocks = 0;
        job.sink.write = [&](const platform::SharedFile& file, std::string_view bytes,
                             const std::stop_token& token) {
            if (++blocks == 900) stop.request_stop();
            return platform::write_lines(file, bytes, token);
        };
        std::atomic<std::int64_t> written{0};
        const RunOutcome outcome = generate_run(job, stop.get_token(), written);
        EXPECT_EQ(blocks, 900);
        EXPECT_EQ(outcome.lines_written, 99 + 899 * 100);
        auto lines = testing::split_lines(read_file(dir / "codes.txt"));
        EXPECT_EQ(lines.size(), static_cast<std::size_t>(outcome.lines_written));
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(std::adjacent_find(lines.begin(), lines.end()), lines.end());
    }
}

// A secure source that breaks after 200 draws; a plain function, as the job takes.
std::atomic<int> fills_left{0};
void breaking_fill(std::span<unsigned char> bytes) {
    if (fills_left.fetch_sub(1) == 0) throw std::logic_error("broken source");
    platform::fill_secure_bytes(bytes);
}

TEST(RunJob, AThreadThatThrowsEndsTheRunWithWholeLinesAndAFailure) {
    struct Case {
        const char* name;
        RandomMode mode;
        bool writer_throws;  // else a maker throws
        int code;            // errno the failure reports
    };
    const Case cases[] = {
        {"writer out of memory", RandomMode::Exact, true, ENOMEM},
        {"secure maker throws", RandomMode::Secure, false, ECANCELED},
    };
    for (const Case& k : cases) {
        GenerationSettings settings = mixed_layout(200'000);
        settings.random_mode = k.mode;
        testing::set_tick(5000, 1);
        RandomSource random(testing::scripted_tick);
        testing::TempDir dir;
        RunJob job;
        job.settings = settings;
        job.exact = &random;
        fills_left = k.writer_throws ? 1 << 30 : 200;
        job.secure_fill = breaking_fill;
        job.sink.path = dir / "codes.txt";
        int blocks = 0;
        job.sink.write = [&](const platform::SharedFile& file, std::string_view bytes,
                             const std::stop_token& token) {
            if (k.writer_throws && ++blocks == 50) throw std::bad_alloc();
            return platform::write_lines(file, bytes, token);
        };
        std::atomic<std::int64_t> written{0};
        const RunOutcome outcome = generate_run(job, {}, written);
        ASSERT_TRUE(outcome.failure) << k.name;
        EXPECT_EQ(outcome.failure->error.code, k.code) << k.name;
        EXPECT_GT(outcome.lines_written, 0) << k.name;
        EXPECT_LT(outcome.lines_written, 200'000) << k.name;
        const std::string bytes = read_file(dir / "codes.txt");
        EXPECT_TRUE(bytes.ends_with("\r\n")) << k.name;
        EXPECT_EQ(testing::split_lines(bytes).size(), static_cast<std::size_t>(outcome.lines_written))
            << k.name;
    }
}

}  // namespace
}  // namespace marvanel
