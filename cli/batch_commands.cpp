// SPDX-License-Identifier: MIT
#include "cli/batch_commands.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/messages.h"
#include "cli/register_access.h"

namespace marvanel::cli {
namespace {

struct BatchesOptions {
    bool json = false;
    RegisterChoice register_choice;
};

struct BatchOptions {
    std::string action;
    std::int64_t number = 0;
    RegisterChoice register_choice;
};

int run_batches(const BatchesOptions& options, CommandContext& context) {
    auto reg = open_existing_register(options.register_choice, context);
    if (!reg) return exit_failed;
    try {
        const std::vector<registry::Batch> batches = reg->batches();
        print(context.out_fd, options.json ? batches_json(batches) + "\n" : batches_table(batches));
    } catch (const registry::RegisterError& error) {
        print(context.err_fd, error_line(error.what()));
        return exit_failed;
    }
    return exit_done;
}

// A recalled batch stays recalled: its codes may be on products taken back.
int run_batch(const BatchOptions& options, CommandContext& context) {
    auto reg = open_existing_register(options.register_choice, context);
    if (!reg) return exit_failed;
    const registry::BatchState wanted =
        options.action == "suspend"  ? registry::BatchState::Suspended
        : options.action == "recall" ? registry::BatchState::Recalled
                                     : registry::BatchState::Active;
    const std::string number = std::to_string(options.number);
    try {
        const std::vector<registry::Batch> batches = reg->batches();
        const auto batch = std::find_if(batches.begin(), batches.end(),
                                        [&](const auto& b) { return b.number == options.number; });
        if (batch == batches.end()) {
            print(context.err_fd,
                  error_line(fill(tr("no batch %1 in %2"), {number, reg->location()})));
            return exit_failed;
        }
        if (batch->state == registry::BatchState::Recalled && wanted != batch->state) {
            print(context.err_fd,
                  error_line(fill(tr("batch %1 is recalled; a recall is final"), {number})));
            return exit_failed;
        }
        reg->set_state(options.number, wanted);
    } catch (const registry::RegisterError& error) {
        print(context.err_fd, error_line(error.what()));
        return exit_failed;
    }
    print(context.out_fd,
          "batch " + number + ": " + std::string(registry::state_name(wanted)) + "\n");
    return exit_done;
}

}  // namespace

std::string batches_table(const std::vector<registry::Batch>& batches) {
    std::string out;
    char line[256];
    std::snprintf(line, sizeof line, "%6s  %-25s  %-6s  %12s  %-11s  %s\n", "batch", "started",
                  "mode", "lines", "outcome", "state");
    out += line;
    for (const registry::Batch& b : batches) {
        std::snprintf(line, sizeof line, "%6lld  %-25s  %-6s  %12lld  %-11s  %s\n",
                      static_cast<long long>(b.number), b.started_at.c_str(), b.mode.c_str(),
                      static_cast<long long>(b.lines),
                      std::string(registry::outcome_name(b.outcome)).c_str(),
                      std::string(registry::state_name(b.state)).c_str());
        out += line;
    }
    return out;
}

std::string batches_json(const std::vector<registry::Batch>& batches) {
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (const registry::Batch& b : batches) {
        all.push_back({{"batch", b.number},
                       {"started_at", b.started_at},
                       {"ended_at", b.ended_at},
                       {"mode", b.mode},
                       {"layout", b.layout},
                       {"quantity", b.quantity},
                       {"lines", b.lines},
                       {"outcome", registry::outcome_name(b.outcome)},
                       {"state", registry::state_name(b.state)},
                       {"file", b.file_path},
                       {"host", b.host}});
    }
    return all.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void add_batches_command(CLI::App& app, Command& chosen) {
    auto options = std::make_shared<BatchesOptions>();
    auto* batches = app.add_subcommand("batches", "List the batches in the register");
    batches->add_flag("--json", options->json, "The same as JSON, for scripts");
    add_register_options(*batches, options->register_choice);
    batches->callback([options, &chosen] {
        chosen = [options](CommandContext& context) { return run_batches(*options, context); };
    });
}

void add_batch_command(CLI::App& app, Command& chosen) {
    auto options = std::make_shared<BatchOptions>();
    auto* batch = app.add_subcommand(
        "batch", "Suspend, resume or recall a batch: its codes check as suspended or recalled");
    batch->add_option("action", options->action, "suspend, resume or recall")
        ->required()
        ->check(CLI::Validator(
            [](std::string& value) {
                return one_of_words(value, {"suspend", "resume", "recall"});
            },
            ""));
    batch->add_option("N", options->number, "The batch's number, as batches lists it")
        ->required()
        ->check(CLI::PositiveNumber);
    add_register_options(*batch, options->register_choice);
    batch->callback([options, &chosen] {
        chosen = [options](CommandContext& context) { return run_batch(*options, context); };
    });
}

}  // namespace marvanel::cli
