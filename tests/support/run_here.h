// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <stop_token>
#include <string>
#include <variant>

#include "core/control_names.h"
#include "core/read_generation_settings.h"
#include "generation/run_generation.h"

namespace marvanel::testing {

/// A run as a test lays it out: the layout in controls, as the window holds it, and the
/// rest of the request and the environment as plain fields.
struct RunSetup {
    const Controls& controls;
    std::string data_parent;
    RandomSource& random;
    RunServices services = {};
    std::string output_path = {};
    OutputForm form = {};
    CsvColumns csv = {};
    LabelLayout labels = {};
    Text labels_refused = {};
    registry::BatchFacts facts = {};
    std::string register_path = {};
    std::string register_key = {};

    /// The request the window would make: the controls' settings and file format.
    run::RunRequest request() const {
        run::RunRequest request;
        request.settings = read_generation_settings(controls);
        request.output_path = output_path;
        request.form = with_file_format(form, controls.selected_index(control::file_format));
        request.csv = csv;
        request.labels = labels;
        request.labels_refused = labels_refused;
        request.facts = facts;
        request.register_path = register_path;
        request.register_key = register_key;
        return request;
    }
    RunEnvironment environment() const { return {data_parent, random, services}; }
};

/// A run's three steps on this thread: prepare, generate, finish.
inline run::RunReport run_here(const run::RunRequest& request, const RunEnvironment& env,
                               const std::stop_token& stop = {}) {
    auto prepared = prepare_run(request, env);
    if (auto* refused = std::get_if<run::RunReport>(&prepared)) return *refused;
    PreparedRun& run = std::get<PreparedRun>(prepared);
    std::atomic<std::int64_t> written{0};
    const RunOutcome outcome = generate_run(run.job, stop, written);
    const std::int64_t replaced = run.job.registration ? run.job.registration->replaced() : 0;
    return report_run_end(run.record, outcome, replaced, env.services);
}

inline run::RunReport run_here(const RunSetup& setup, const std::stop_token& stop = {}) {
    return run_here(setup.request(), setup.environment(), stop);
}

}  // namespace marvanel::testing
