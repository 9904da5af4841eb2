// SPDX-License-Identifier: MIT
#include "cli/register_command.h"

#include <CLI/CLI.hpp>
#include <memory>

#include "cli/messages.h"
#include "cli/register_access.h"
#include "registry/key_file.h"
#include "registry/open_register.h"
#include "registry/postgres_connection.h"

namespace marvanel::cli {
namespace {

// Options for `register init`: `action` holds the positional word, which the command line accepts
// only as "init", and `register_choice` is filled by add_register_options with the register
// location and key path.
struct RegisterOptions {
    std::string action;
    RegisterChoice register_choice;
};

// What the register was before this command: ready already, to be made, or to be migrated.
enum class Before { Ready, Absent, Older };

// Opens the register only to classify it, and the handle is dropped at once. Absent and Version
// errors become states; any other RegisterError propagates to run_register_init, which prints it
// and fails.
Before state_before(const std::string& location, const std::string& key_path) {
    try {
        registry::open_existing_register(location, key_path);
        return Before::Ready;
    } catch (const registry::RegisterError& error) {
        if (error.kind() == registry::RegisterError::Kind::Absent) return Before::Absent;
        if (error.kind() == registry::RegisterError::Kind::Version) return Before::Older;
        throw;  // a key or a file that a writer would refuse too
    }
}

// Builds the first output line. The key path is named only when the register was just made, and
// Ready falls out of the switch to the shared "is ready" line.
std::string said(Before before, const std::string& where, const std::string& key_path) {
    switch (before) {
        case Before::Absent:
            return fill(tr("register %1 made; its key is %2: keep a copy of it apart from the "
                           "register"),
                        {where, key_path}) +
                   "\n";
        case Before::Older:
            return fill(tr("register %1 brought up to date"), {where}) + "\n";
        case Before::Ready:
            break;
    }
    return fill(tr("register %1 is ready"), {where}) + "\n";
}

int run_register_init(const RegisterOptions& options, CommandContext& context) {
    const std::string location = register_location(options.register_choice, context.folders);
    // With no key given and a file location, the key sits beside the register file. For a postgres
    // URL, an empty key path is passed on unchanged.
    const std::string key_path =
        options.register_choice.key_path.empty() && !registry::pg::is_postgres_url(location)
            ? registry::key_path_beside(location)
            : options.register_choice.key_path;
    try {
        // The state must be read before open_or_make_register, which makes or migrates the
        // register. Read afterwards, every run would report Ready.
        const Before before = state_before(location, key_path);
        auto reg = registry::open_or_make_register(location, key_path);
        std::string text = said(before, reg->location(), key_path);
        // Each batch id that recover_dead_batches returns adds one line after the state line, and
        // the whole text goes out in one print.
        for (const std::int64_t batch : reg->recover_dead_batches()) {
            text += fill(tr("batch %1: its run had died; marked interrupted"),
                         {std::to_string(batch)}) +
                    "\n";
        }
        print(context.out_fd, text);
    } catch (const registry::RegisterError& error) {
        print(context.err_fd, register_error_line(error));
        return exit_failed;
    }
    return exit_done;
}

}  // namespace

void add_register_command(CLI::App& app, Command& chosen) {
    // Held by shared_ptr so the options outlive this function: the callbacks copy the pointer. The
    // callback only records the command in `chosen`; run_register_init runs later, with a
    // CommandContext.
    auto options = std::make_shared<RegisterOptions>();
    auto* command = app.add_subcommand(
        "register", "init: make the register and its key, or bring an older register up to date");
    command->add_option("action", options->action, "init")
        ->required()
        ->check(CLI::IsMember({"init"}));
    add_register_options(*command, options->register_choice);
    command->callback([options, &chosen] {
        chosen = [options](CommandContext& context) {
            return run_register_init(*options, context);
        };
    });
}

}  // namespace marvanel::cli
