// SPDX-License-Identifier: MIT
#include "batch/batch_run.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string_view>

#include "core/control_names.h"
#include "core/plain_controls.h"
#include "platform/app_folders.h"
#include "platform/gbk_encoding.h"
#include "platform/stop_signals.h"
#include "platform/tick_counter.h"
#include "run/background_run.h"
#include "settings/settings_sync.h"

namespace marvanel::batch {
namespace {

void print(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

// The window's options as set.ini holds them, with the command line's on top.
PlainControls load_options(const BatchOptions& options, const platform::AppFolders& folders) {
    PlainControls controls;
    SettingsFile file = settings_file_at(options.settings_path.empty() ? folders.settings_file
                                                                       : options.settings_path);
    load_settings_into_window(controls, file);  // no save handler is bound: nothing is written
    if (options.quantity) controls.set_text(control::quantity, *options.quantity);
    if (options.mode) {
        controls.set_checked(control::secure_random, *options.mode == RandomMode::Secure);
    }
    return controls;
}

// "已生成 N / Q 个，每秒 R 个，剩余约 T 秒" on one line that rewrites itself.
void show_progress(int fd, const BackgroundRun& run) {
    const ProgressFigures figures = run.progress();
    char line[160];
    std::snprintf(line, sizeof line, "\r已生成 %lld / %lld 个，每秒 %.0f 个，剩余约 %.0f 秒   ",
                  static_cast<long long>(figures.written), static_cast<long long>(figures.quantity),
                  figures.per_second, figures.seconds_left.value_or(0));
    print(fd, line);
}

// The exit status of a run that was prepared, with its one line on standard error.
int report_end(RunEnd end, const BackgroundRun& run, const BatchOptions& options, int signal,
               const PlainControls& controls, int err_fd) {
    if (run.failure() && run.failure()->error.code == EPIPE) {
        return exit_done;  // the reader has gone, like any generator piped into head
    }
    if (end != RunEnd::Failed && options.output != standard_output) {
        print(1, run.output_path() + "\n");
    }
    if (end != RunEnd::Completed) print(err_fd, platform::gbk_to_utf8(controls.status) + "\n");
    if (end == RunEnd::Failed) return exit_failed;
    return end == RunEnd::Stopped ? 128 + (signal ? signal : SIGINT) : exit_done;
}

}  // namespace

int run_batch(const BatchOptions& options, BatchContext& context) {
    PlainControls controls = load_options(options, context.folders);
    RunEnvironment env{controls,
                       context.folders.data_parent,
                       context.random,
                       context.services,
                       options.output,
                       context.folders.beside_program,
                       {options.utf8, options.lf}};
    const bool progress = context.err_is_terminal && !options.quiet;

    platform::StopSignals signals;  // before the run's thread starts, so it inherits them
    std::optional<PreparedRun> prepared = prepare_run(env);
    if (!prepared) {
        print(context.err_fd, platform::gbk_to_utf8(controls.status) + "\n");
        return exit_failed;
    }
    BackgroundRun run(std::move(*prepared), env);
    int signal = 0;
    while (!run.generated()) {
        if (const int caught = signals.wait(100)) {
            signal = caught;
            run.request_stop();
        }
        if (progress) show_progress(context.err_fd, run);
    }
    if (progress) print(context.err_fd, "\n");
    return report_end(run.finish(), run, options, signal, controls, context.err_fd);
}

int main(int argc, const char* const* argv, const std::string& version) {
    auto parsed = parse_options(argc, argv, version);
    if (auto* finished = std::get_if<Finished>(&parsed)) {
        print(1, finished->out);
        print(2, finished->err);
        return finished->exit_code;
    }
    platform::ignore_broken_pipe();
    // The process's one exact source, as the window has it.
    RandomSource random(platform::tick_count_ms);
    BatchContext context{platform::app_folders(), random, RunServices{}, 2, ::isatty(2) == 1};
    return run_batch(std::get<BatchOptions>(parsed), context);
}

}  // namespace marvanel::batch
