// SPDX-License-Identifier: MIT
#include "run/run_generation.h"

#include <cerrno>
#include <new>

#include "core/code_lines.h"
#include "core/code_space.h"
#include "core/control_names.h"
#include "core/read_generation_settings.h"
#include "run/run_checks.h"
#include "run/status_texts.h"

namespace marvanel {
namespace {

// The repeat check's table, or the status that refuses the run when it cannot be had.
std::optional<Text> make_gate(PreparedRun& run, const RunServices& services) {
    if (lines_distinct_by_construction(run.settings)) return std::nullopt;
    const auto quantity = static_cast<std::uint64_t>(run.settings.quantity);
    try {
        run.gate = std::make_unique<RepeatGate>(run.settings, quantity);
    } catch (const std::bad_alloc&) {
        return memory_refused_text(RepeatGate::bytes_for(quantity),
                                   services.free_memory().value_or(0));
    }
    return std::nullopt;
}

}  // namespace

void show_run_started(Controls& controls, std::string_view quantity_text) {
    controls.set_status(run_started_text(quantity_text));
}

std::optional<PreparedRun> prepare_run(RunEnvironment& env) {
    show_run_started(env.controls, env.controls.text(control::quantity));
    PreparedRun run;
    run.settings = read_generation_settings(env.controls);
    std::optional<Text> refused = refuse_run(run.settings, env);
    if (!refused) refused = make_gate(run, env.services);
    if (refused) {
        env.controls.set_status(*refused);
        return std::nullopt;
    }
    run.output = open_code_file(env);
    return run;
}

void generate_run(PreparedRun& run, RunEnvironment& env, RunProgress& progress) {
    // Without a file every line would be made for nothing; the failure is reported at finish.
    if (!run.output.code_file.is_open()) {
        progress.generated.store(true, std::memory_order_release);
        return;
    }
    SecureRandom secure(env.services.secure_fill);
    const LineSources sources{run.settings.random_mode, &env.random, &secure};
    generate_codes(run.settings, sources, run.gate.get(),
                   [&](std::string_view block, std::int32_t lines) {
                       if (append_to_code_file(run.output, block, env)) {
                           progress.lines_written.fetch_add(lines, std::memory_order_relaxed);
                       } else if (run.output.failure && run.output.failure->error.code == EPIPE) {
                           return false;  // the reader has gone: nothing more can arrive
                       }
                       return !progress.stop_requested.load(std::memory_order_relaxed);
                   });
    run.gate.reset();  // its table can be large: give it back at once
    progress.generated.store(true, std::memory_order_release);
}

RunEnd finish_run(PreparedRun& run, RunEnvironment& env, const RunProgress& progress) {
    return finish_code_file(run.output, run.settings.quantity_text, run.settings.quantity,
                            progress.lines_written.load(), env);
}

RunEnd run_generation(RunEnvironment& env) {
    std::optional<PreparedRun> run = prepare_run(env);
    if (!run) return RunEnd::Failed;
    RunProgress progress;
    generate_run(*run, env, progress);
    return finish_run(*run, env, progress);
}

}  // namespace marvanel
