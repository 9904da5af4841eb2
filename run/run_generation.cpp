// SPDX-License-Identifier: MIT
#include "run/run_generation.h"

#include <limits>
#include <new>

#include "core/code_lines.h"
#include "core/code_space.h"
#include "core/control_names.h"
#include "core/read_generation_settings.h"
#include "core/repeat_check.h"
#include "platform/exclusive_file.h"
#include "platform/gbk_encoding.h"
#include "platform/process_identity.h"
#include "registry/open_register.h"
#include "run/register_layout.h"
#include "run/run_checks.h"
#include "run/status_texts.h"

namespace marvanel {
namespace {

// The repeat check's table, or the status that refuses the run when it cannot be had.
std::optional<Text> make_gate(RunJob& job, const RunServices& services, Language language) {
    const auto quantity = static_cast<std::uint64_t>(job.settings.quantity);
    try {
        job.gate = make_repeat_check(job.settings, quantity, services.secure_fill);
    } catch (const std::bad_alloc&) {
        return memory_refused_text(repeat_check_bytes(job.settings, quantity),
                                   services.free_memory().value_or(0), language);
    }
    return std::nullopt;
}

// A run that continues the sequence starts after the highest number the register has
// issued for its prefix; the refusal when that number is past what a start can hold.
std::optional<Text> continue_sequence(registry::Register& reg, GenerationSettings& settings,
                                      Language language) {
    if (!settings.continue_sequence || !settings.sequence_enabled) return std::nullopt;
    const auto last = reg.last_sequence_number(platform::gbk_to_utf8(settings.sequence_prefix));
    if (!last || *last <= settings.sequence_start) return std::nullopt;
    if (*last > std::numeric_limits<std::int32_t>::max() - std::int64_t{settings.quantity}) {
        return sequence_used_up_text(*last, language);
    }
    settings.sequence_start = static_cast<std::int32_t>(*last);
    return std::nullopt;
}

// Opens the register, continues the sequence where asked, and checks that the codes it
// already holds of this layout leave room for the run; the refusal when not.
std::optional<Text> open_run_register(const RunEnvironment& env, GenerationSettings& settings,
                                      std::unique_ptr<registry::Register>& reg) {
    try {
        reg = registry::open_or_make_register(env.register_path, env.register_key);
        // A writer mends what dead runs left before it counts the codes they claimed.
        reg->recover_dead_batches();
        if (auto refused = continue_sequence(*reg, settings, env.language)) return refused;
        if (lines_distinct_by_construction(settings)) {
            // Without random characters the numbers alone make the codes: a run whose first
            // line is registered can replace none of its lines.
            if (random_line_count(settings) != 1) return std::nullopt;
            SecureRandom none(env.services.secure_fill);
            const std::string first =
                platform::gbk_to_utf8(build_secure_line(settings, 1, number_width(settings), none));
            if (const auto found = reg->look_up(reg->code_key().hash(first))) {
                return register_taken_text(found->batch, found->line, env.language);
            }
            return std::nullopt;
        }
        const std::uint64_t most = most_distinct_lines(settings);
        if (most == unlimited_lines) return std::nullopt;
        const auto registered =
            static_cast<std::uint64_t>(reg->codes_for_layout(register_layout_key(settings)));
        const auto quantity = static_cast<std::uint64_t>(settings.quantity);
        if (registered >= most || most - registered < quantity) {
            return register_space_refused_text(most, registered, env.language);
        }
    } catch (const registry::RegisterError& error) {
        return register_refused_text(error, env.language);
    }
    return std::nullopt;
}

// Starts the run's batch in the register once its file is open. When the register refuses,
// the file just made for the run goes again and the refusal is returned.
std::optional<Text> begin_registration(PreparedRun& run, const RunEnvironment& env,
                                       std::unique_ptr<registry::Register> reg) {
    const GenerationSettings& settings = run.job.settings;
    OutputSink& sink = run.job.sink;
    const registry::NewBatch batch{
        .started_at = platform::iso_local_time(),
        .mode = settings.random_mode == RandomMode::Secure ? "secure" : "exact",
        .layout = register_layout_text(settings),
        .layout_key = register_layout_key(settings),
        .quantity = settings.quantity,
        .file_path = sink.path == standard_output ? "standard output" : sink.path,
        .host = platform::host_name(),
        // Recovery mends text files by their lines; a PDF cut short is left as it is.
        .owns_file = sink.owns_file && sink.form.format != FileFormat::Pdf,
        .sequence_prefix = settings.sequence_enabled
                               ? std::optional(platform::gbk_to_utf8(settings.sequence_prefix))
                               : std::nullopt,
        .sequence_start = settings.sequence_start,
        .facts = env.facts};
    try {
        run.record.batch = reg->begin_batch(batch);
    } catch (const registry::RegisterError& error) {
        close_output_sink(sink);
        if (sink.owns_file) (void)platform::remove_file(sink.path);
        return register_refused_text(error, env.language);
    }
    set_csv_batch(sink, run.record.batch);
    run.job.registration = std::make_unique<RunRegistration>(std::move(reg), run.record.batch,
                                                             settings, env.services.secure_fill);
    return std::nullopt;
}

}  // namespace

std::optional<PreparedRun> prepare_run(RunEnvironment& env) {
    env.controls.set_status(run_started_text(env.controls.text(control::quantity), env.language));
    PreparedRun run;
    run.job.settings = read_generation_settings(env.controls);
    env.form = with_file_format(env.form, env.controls);
    std::optional<Text> refused = refuse_run(run.job.settings, env);
    // A registered run needs no table of its own: the register's key turns back a repeat
    // within the run as it does a code of an earlier batch.
    if (!refused && env.register_path.empty()) refused = make_gate(run.job, env.services, env.language);
    std::unique_ptr<registry::Register> reg;
    if (!refused && !env.register_path.empty()) {
        refused = open_run_register(env, run.job.settings, reg);
    }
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
    // A run whose output could not be had fails at once: no batch for it.
    if (reg && !run.job.sink.failure) {
        if (auto refused_batch = begin_registration(run, env, std::move(reg))) {
            env.controls.set_status(*refused_batch);
            return std::nullopt;
        }
    }
    return run;
}

}  // namespace marvanel
