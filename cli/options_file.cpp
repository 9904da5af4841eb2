// SPDX-License-Identifier: MIT
#include "cli/options_file.h"

#include <CLI/CLI.hpp>

#include "cli/messages.h"

namespace marvanel::cli {

void add_options_file(CLI::App& command, std::string& path) {
    // CLI11's own --config reads only the top command's file; a command's options are read
    // here from the same INI form.
    command
        .add_option("--config", path,
                    "Read options from FILE, one 'name = value' a line (e.g. brand = \"云岭茶业\"); "
                    "options given on the command line win")
        ->type_name("FILE")
        ->check(CLI::ExistingFile.description(""));
}

void apply_options_file(CLI::App& command, const std::string& path) {
    if (path.empty()) return;
    CLI::ConfigINI format;
    std::vector<CLI::ConfigItem> items;
    try {
        items = format.from_file(path);
    } catch (const CLI::FileError& error) {
        throw CLI::ValidationError("--config", error.what());
    }
    for (const CLI::ConfigItem& item : items) {
        // Section lines, and options under this command's own section or under none.
        if (item.name == "++" || item.name == "--") continue;
        if (!item.parents.empty() &&
            (item.parents.size() != 1 || item.parents.front() != command.get_name())) {
            throw CLI::ValidationError("--config", fill(tr("%1: unknown option %2"),
                                                        {path, item.fullname()}));
        }
        CLI::Option* option = command.get_option_no_throw("--" + item.name);
        if (option == nullptr || item.name == "config" || item.name == "help") {
            throw CLI::ValidationError("--config", fill(tr("%1: unknown option %2"),
                                                        {path, item.fullname()}));
        }
        if (option->count() > 0) continue;
        option->add_result(item.inputs);
        option->run_callback();
    }
}

}  // namespace marvanel::cli
