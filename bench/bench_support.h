// SPDX-License-Identifier: MIT
#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "core/generation_settings.h"

namespace marvanel::bench {

/// The layout of a first start: sequence ok from 999, connector "-", five digit zones of
/// lengths 5, 4, 4, 4, 4, mixed case.
inline GenerationSettings default_layout(std::int32_t quantity) {
    GenerationSettings s;
    s.sequence_enabled = true;
    s.sequence_prefix = "ok";
    s.sequence_start = 999;
    s.connector_enabled = true;
    s.connector = "-";
    s.letter_case_mode = letter_case::Mixed;
    s.quantity = quantity;
    s.quantity_text = std::to_string(quantity);
    for (int n = 0; n < zone_count; ++n)
        s.zones[n] = {true, true, "", n == 0 ? 5 : 4, ZoneKind::Digits};
    return s;
}

/// The default layout's lines built the obvious way with std::mt19937, one draw per digit,
/// in blocks of 100 that are then dropped; returns the bytes built. The baseline of speed.
inline std::size_t mt19937_lines(std::int32_t quantity) {
    std::mt19937 engine(42);
    const auto width = static_cast<std::int32_t>(std::to_string(999 + quantity).size());
    std::size_t bytes = 0;
    std::string block;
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
    return bytes + block.size();
}

/// A fresh folder under the system's temporary directory.
inline std::string temp_folder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "marvanel-bench-XXXXXX").string();
    return mkdtemp(pattern.data()) ? pattern : "/tmp";
}

/// Console output plus the rates of each benchmark, so ratios can be printed at the end.
class RateReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> seconds_per_iteration;
    std::map<std::string, double> lines_per_second;

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.benchmark_name();
            seconds_per_iteration[name] =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const auto it = run.counters.find("items_per_second");
            if (it != run.counters.end()) lines_per_second[name] = it->second;
        }
    }
};

}  // namespace marvanel::bench
