// SPDX-License-Identifier: MIT
#include "generation/run_generation.h"

#include <limits>
#include <new>

#include "core/code_lines.h"
#include "core/code_space.h"
#include "core/repeat_check.h"
#include "platform/exclusive_file.h"
#include "platform/gbk_encoding.h"
#include "platform/process_identity.h"
#include "registry/open_register.h"
#include "generation/register_layout.h"
#include "generation/run_checks.h"

namespace marvanel {
namespace {

// The repeat check's table, or the refusal when it cannot be had.
std::optional<run::Failure> make_gate(RunJob& job, const RunServices& services) {
    const auto quantity = static_cast<std::uint64_t>(job.settings.quantity);
    try {
        job.gate = make_repeat_check(job.settings, quantity, services.secure_fill);
    } catch (const std::bad_alloc&) {
        return run::Failure{.kind = run::FailureKind::Memory,
                            .needed = repeat_check_bytes(job.settings, quantity),
                            .available = services.free_memory().value_or(0)};
    }
    return std::nullopt;
}

run::Failure register_unusable(const registry::RegisterError& error) {
    return run::Failure{.kind = run::FailureKind::RegisterUnusable, .register_error = error};
}

// A run that continues the sequence starts after the highest number the register has
// issued for its prefix; the refusal when that number is past what a start can hold.
std::optional<run::Failure> continue_sequence(registry::Register& reg,
                                              GenerationSettings& settings) {
    if (!settings.continue_sequence || !settings.sequence_enabled) return std::nullopt;
    const auto last = reg.last_sequence_number(platform::gbk_to_utf8(settings.sequence_prefix));
    if (!last || *last <= settings.sequence_start) return std::nullopt;
    if (*last > std::numeric_limits<std::int32_t>::max() - std::int64_t{settings.quantity}) {
        return run::Failure{.kind = run::FailureKind::SequenceUsedUp, .last = *last};
    }
    settings.sequence_start = static_cast<std::int32_t>(*last);
    return std::nullopt;
}

// Opens the register, continues the sequence where asked, and checks that the codes it
// already holds of this layout leave room for the run; the refusal when not.
std::optional<run::Failure> open_run_register(const run::RunRequest& request,
                                              const RunEnvironment& env,
                                              GenerationSettings& settings,
                                              std::unique_ptr<registry::Register>& reg) {
    try {
        reg = registry::open_or_make_register(request.register_path, request.register_key);
        // A writer mends what dead runs left before it counts the codes they claimed.
        reg->recover_dead_batches();
        if (auto refused = continue_sequence(*reg, settings)) return refused;
        if (lines_distinct_by_construction(settings)) {
            // Without random characters the numbers alone make the codes: a run whose first
            // line is registered can replace none of its lines.
            if (random_line_count(settings) != 1) return std::nullopt;
            SecureRandom none(env.services.secure_fill);
            const std::string first =
                platform::gbk_to_utf8(build_secure_line(settings, 1, number_width(settings), none));
            if (const auto found = reg->look_up(reg->code_key().hash(first))) {
                return run::Failure{.kind = run::FailureKind::RegisterTaken,
                                    .batch = found->batch,
                                    .line = found->line};
            }
            return std::nullopt;
        }
        const std::uint64_t most = most_distinct_lines(settings);
        if (most == unlimited_lines) return std::nullopt;
        const auto registered =
            static_cast<std::uint64_t>(reg->codes_for_layout(register_layout_key(settings)));
        const auto quantity = static_cast<std::uint64_t>(settings.quantity);
        if (registered >= most || most - registered < quantity) {
            return run::Failure{.kind = run::FailureKind::RegisterSpace,
                                .most = most,
                                .registered = registered};
        }
    } catch (const registry::RegisterError& error) {
        return register_unusable(error);
    }
    return std::nullopt;
}

// Starts the run's batch in the register once its file is open. When the register refuses,
// the file just made for the run goes again and the refusal is returned.
std::optional<run::Failure> begin_registration(PreparedRun& run, const run::RunRequest& request,
                                               const RunEnvironment& env,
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
        .facts = request.facts};
    try {
        run.record.batch = reg->begin_batch(batch);
    } catch (const registry::RegisterError& error) {
        close_output_sink(sink);
        if (sink.owns_file) (void)platform::remove_file(sink.path);
        return register_unusable(error);
    }
    set_csv_batch(sink, run.record.batch);
    run.job.registration = std::make_unique<RunRegistration>(std::move(reg), run.record.batch,
                                                             settings, env.services.secure_fill);
    return std::nullopt;
}

}  // namespace

std::variant<PreparedRun, run::RunReport> prepare_run(const run::RunRequest& request,
                                                      const RunEnvironment& env) {
    PreparedRun prepared;
    prepared.job.settings = request.settings;
    std::optional<run::Failure> refused = refuse_run(request, env);
    // A registered run needs no table of its own: the register's key turns back a repeat
    // within the run as it does a code of an earlier batch.
    const bool registers = !request.register_path.empty();
    if (!refused && !registers) refused = make_gate(prepared.job, env.services);
    std::unique_ptr<registry::Register> reg;
    if (!refused && registers) refused = open_run_register(request, env, prepared.job.settings, reg);
    if (refused) return run::refused(request.settings, std::move(*refused));
    prepared.job.exact = &env.random;
    prepared.job.secure_fill = env.services.secure_fill;
    prepared.record.quantity_text = prepared.job.settings.quantity_text;
    prepared.record.quantity = prepared.job.settings.quantity;
    prepared.record.started_at = env.services.now();
    prepared.job.sink = plan_output_sink(request, env, prepared.record.started_at);
    prepared.record.output_path = prepared.job.sink.path;
    // A run whose output could not be had fails at once: no batch for it.
    if (reg && !prepared.job.sink.failure) {
        if (auto refused_batch = begin_registration(prepared, request, env, std::move(reg))) {
            return run::refused(request.settings, std::move(*refused_batch));
        }
    }
    return prepared;
}

}  // namespace marvanel
