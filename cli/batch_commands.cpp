// SPDX-License-Identifier: MIT
#include "cli/batch_commands.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/messages.h"
#include "cli/register_access.h"
#include "generation/batch_facts.h"

namespace marvanel::cli {
namespace {

// Filled by CLI11 while the command line is parsed and read later by run_batches.
struct BatchesOptions {
    bool json = false;
    RegisterChoice register_choice;
};

// `action` is one of suspend, resume, recall or set, and `number` is positive; both are enforced
// by the validators in add_batch_command.
struct BatchOptions {
    std::string action;
    std::int64_t number = 0;
    RegisterChoice register_choice;
    // set: the facts to change; the others stay as they are.
    std::optional<std::string> product;
    std::optional<std::string> made_on;
    std::optional<std::string> note;
};

// What a changed batch now is, as a message to translate.
const char* state_done(registry::BatchState state) {
    switch (state) {
        case registry::BatchState::Suspended:
            return "batch %1: suspended";
        case registry::BatchState::Recalled:
            return "batch %1: recalled";
        case registry::BatchState::Active:
            break;
    }
    return "batch %1: active";
}

// The table already ends each line with a newline, while the compact JSON is one line without one,
// so only the JSON gets a newline added.
int run_batches(const BatchesOptions& options, CommandContext& context) {
    auto reg = open_existing_register(options.register_choice, context);
    if (!reg) return exit_failed;
    try {
        const std::vector<registry::Batch> batches = reg->batches();
        print(context.out_fd, options.json ? batches_json(batches) + "\n" : batches_table(batches));
    } catch (const registry::RegisterError& error) {
        print(context.err_fd, register_error_line(error));
        return exit_failed;
    }
    return exit_done;
}

// Starts from the stored facts and overwrites only the options given. An option given as an empty
// text therefore clears that fact. Any RegisterError from set_facts is caught by the try block in
// run_batch, which calls this.
int run_set_facts(const BatchOptions& options, registry::Register& reg,
                  const registry::Batch& batch, CommandContext& context) {
    registry::BatchFacts facts = batch.facts;
    if (options.product) facts.product = *options.product;
    if (options.made_on) facts.made_on = *options.made_on;
    if (options.note) facts.note = *options.note;
    reg.set_facts(batch.number, facts);
    print(context.out_fd, fill(tr("batch %1: product \"%2\", made on %3, note \"%4\""),
                               {std::to_string(batch.number), facts.product,
                                facts.made_on.empty() ? "-" : facts.made_on, facts.note}) +
                              "\n");
    return exit_done;
}

// A recalled batch stays recalled: its codes may be on products taken back.
int run_batch(const BatchOptions& options, CommandContext& context) {
    // "set" needs at least one fact, and facts go only with "set". A mismatch is a usage error,
    // found before the register is even opened.
    const bool facts_given = options.product || options.made_on || options.note;
    if ((options.action == "set") != facts_given) {
        print(context.err_fd,
              error_line(options.action == "set"
                             ? tr("batch set needs --product, --made-on or --note")
                             : tr("--product, --made-on and --note go with batch set")));
        return exit_usage;
    }
    auto reg = open_existing_register(options.register_choice, context);
    if (!reg) return exit_failed;
    // "resume" maps to Active. "set" also maps here but never uses the value, because it returns
    // before the state is touched.
    const registry::BatchState wanted =
        options.action == "suspend"  ? registry::BatchState::Suspended
        : options.action == "recall" ? registry::BatchState::Recalled
                                     : registry::BatchState::Active;
    const std::string number = std::to_string(options.number);
    try {
        const std::vector<registry::Batch> batches = reg->batches();
        // Looks the batch up among all listed batches, so an unknown number is reported with the
        // register's location instead of reaching set_state.
        const auto batch = std::find_if(batches.begin(), batches.end(),
                                        [&](const auto& b) { return b.number == options.number; });
        if (batch == batches.end()) {
            print(context.err_fd,
                  error_line(fill(tr("no batch %1 in %2"), {number, reg->location()})));
            return exit_failed;
        }
        if (options.action == "set") return run_set_facts(options, *reg, *batch, context);
        // Only a recalled batch is locked. Recalling it again passes this check and is written as
        // before, while resuming or suspending it is refused. A suspended batch may still be
        // resumed or recalled.
        if (batch->state == registry::BatchState::Recalled && wanted != batch->state) {
            print(context.err_fd,
                  error_line(fill(tr("batch %1 is recalled; a recall is final"), {number})));
            return exit_failed;
        }
        reg->set_state(options.number, wanted);
    } catch (const registry::RegisterError& error) {
        print(context.err_fd, register_error_line(error));
        return exit_failed;
    }
    // Reached only when nothing above failed, so the confirmation never follows an error line.
    print(context.out_fd, fill(tr(state_done(wanted)), {number}) + "\n");
    return exit_done;
}

}  // namespace

// Field widths are minimums, so a longer start time or mode shifts the later columns. snprintf
// cuts the fixed part at 255 bytes, which is why product and note are appended outside the buffer.
std::string batches_table(const std::vector<registry::Batch>& batches) {
    std::string out;
    char line[256];
    std::snprintf(line, sizeof line, "%6s  %-25s  %-6s  %12s  %-11s  %-9s  %-10s  %s\n", "batch",
                  "started", "mode", "lines", "outcome", "state", "made on", "product");
    out += line;
    for (const registry::Batch& b : batches) {
        std::snprintf(line, sizeof line, "%6lld  %-25s  %-6s  %12lld  %-11s  %-9s  %-10s  ",
                      static_cast<long long>(b.number), b.started_at.c_str(), b.mode.c_str(),
                      static_cast<long long>(b.lines),
                      std::string(registry::outcome_name(b.outcome)).c_str(),
                      std::string(registry::state_name(b.state)).c_str(),
                      b.facts.made_on.empty() ? "-" : b.facts.made_on.c_str());
        // The texts go last and whole: a product or note may be of any length.
        out += line + b.facts.product;
        // The note is shown in parentheses after the product only when there is one.
        if (!b.facts.note.empty()) out += "  (" + b.facts.note + ")";
        out += "\n";
    }
    return out;
}

// ordered_json keeps the keys in the order written here. dump(-1) gives one compact line, with
// non-ASCII left unescaped. The replace handler turns invalid UTF-8 in a stored text into U+FFFD
// instead of throwing.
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
                       {"host", b.host},
                       {"product", b.facts.product},
                       {"made_on", b.facts.made_on},
                       {"note", b.facts.note}});
    }
    return all.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The options live in a shared_ptr because CLI11 fills them during parsing, after this function
// returns. The callback, run once the subcommand is parsed, only stores the command in `chosen`,
// which must outlive parsing; the register is opened when that command later runs.
void add_batches_command(CLI::App& app, Command& chosen) {
    auto options = std::make_shared<BatchesOptions>();
    auto* batches = app.add_subcommand("batches", "List the batches in the register");
    batches->add_flag("--json", options->json, "The same as JSON, for scripts");
    add_register_options(*batches, options->register_choice);
    batches->callback([options, &chosen] {
        chosen = [options](CommandContext& context) { return run_batches(*options, context); };
    });
}

// Same scheme as add_batches_command: parsing fills the shared options and the callback defers the
// work to `chosen`.
void add_batch_command(CLI::App& app, Command& chosen) {
    auto options = std::make_shared<BatchOptions>();
    auto* batch = app.add_subcommand(
        "batch",
        "Suspend, resume or recall a batch (its codes check as suspended or recalled), or set "
        "what it is");
    batch->add_option("action", options->action, "suspend, resume, recall or set")
        ->required()
        ->check(CLI::Validator(
            [](std::string& value) {
                // A CLI11 validator accepts when it returns an empty string and otherwise reports
                // the string it returns.
                return one_of_words(value, {"suspend", "resume", "recall", "set"});
            },
            ""));
    batch->add_option("N", options->number, "The batch's number, as batches lists it")
        ->required()
        ->check(CLI::PositiveNumber);
    batch->add_option("--product", options->product, "set: the batch's product")
        ->type_name("TEXT");
    batch
        ->add_option("--made-on", options->made_on, "set: the batch's date made")
        ->type_name("YYYY-MM-DD")
        ->check(CLI::Validator(
            [](const std::string& text) {
                // An empty result accepts the date; otherwise the translated message names the
                // rejected text.
                return is_date(text) ? std::string()
                                     : fill(tr("takes a date YYYY-MM-DD, not '%1'"), {text});
            },
            ""));
    batch->add_option("--note", options->note, "set: a note kept with the batch")
        ->type_name("TEXT");
    add_register_options(*batch, options->register_choice);
    batch->callback([options, &chosen] {
        chosen = [options](CommandContext& context) { return run_batch(*options, context); };
    });
}

}  // namespace marvanel::cli
