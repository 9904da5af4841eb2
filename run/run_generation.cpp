// SPDX-License-Identifier: MIT
#include "run/run_generation.h"

#include <new>

#include "core/code_space.h"
#include "core/control_names.h"
#include "core/read_generation_settings.h"
#include "core/repeat_check.h"
#include "run/run_checks.h"
#include "run/status_texts.h"

namespace marvanel {
namespace {

// The repeat check's table, or the status that refuses the run when it cannot be had.
std::optional<Text> make_gate(RunJob& job, const RunServices& services) {
    const auto quantity = static_cast<std::uint64_t>(job.settings.quantity);
    try {
        job.gate = make_repeat_check(job.settings, quantity, services.secure_fill);
    } catch (const std::bad_alloc&) {
        return memory_refused_text(repeat_check_bytes(job.settings, quantity),
                                   services.free_memory().value_or(0));
    }
    return std::nullopt;
}

}  // namespace

std::optional<PreparedRun> prepare_run(RunEnvironment& env) {
    env.controls.set_status(run_started_text(env.controls.text(control::quantity)));
    PreparedRun run;
    run.job.settings = read_generation_settings(env.controls);
    env.form = with_file_format(env.form, env.controls);
    std::optional<Text> refused = refuse_run(run.job.settings, env);
    if (!refused) refused = make_gate(run.job, env.services);
    if (refused) {
        env.controls.set_status(*refused);
        return std::nullopt;
    }
    run.job.exact = &env.random;
    run.job.secure_fill = env.services.secure_fill;
    run.record.quantity_text = run.job.settings.quantity_text;
    run.record.quantity = run.job.settings.quantity;
    run.record.started_at = env.services.now();
    run.job.sink = plan_output_sink(env, run.record.started_at);
    run.record.output_path = run.job.sink.path;
    return run;
}

}  // namespace marvanel
