// SPDX-License-Identifier: MIT
#pragma once

#include "cli/command_line.h"

namespace marvanel::cli {

/// The `register init` subcommand: makes the register (and its key) or brings an older one up
/// to date, the one step besides a run or an import that may make a register.
void add_register_command(CLI::App& app, Command& chosen);

}  // namespace marvanel::cli
