// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace CLI {
class App;
}

namespace marvanel::cli {

/// Adds --config FILE to a command: a file of its long options, one `name = value` a line
/// (CLI11's INI form, e.g. `brand = "云岭茶业"`, `trust-proxy = ["10.0.0.1", "10.0.0.2"]`),
/// optionally under a `[command]` section. Options on the command line win.
void add_options_file(CLI::App& command, std::string& path);

/// Fills the command's options that the command line left unset from the file at `path`
/// (nothing when it is empty). Throws a CLI error naming the file or the unknown option.
void apply_options_file(CLI::App& command, const std::string& path);

}  // namespace marvanel::cli
