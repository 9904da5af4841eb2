// SPDX-License-Identifier: MIT
#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <map>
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
