// SPDX-License-Identifier: MIT
#pragma once

#include "cli/command_line.h"

namespace marvanel::cli {

/// The `console add-user NAME [--password-stdin]` and `console remove-user NAME`
/// subcommands: the accounts of the maker's console, kept in the register.
void add_console_command(CLI::App& app, Command& chosen);

}  // namespace marvanel::cli
