// SPDX-License-Identifier: MIT
#pragma once

#include "cli/command_line.h"

namespace marvanel::cli {

/// The `import` subcommand: registers a code file made earlier as a batch of its own.
void add_import_command(CLI::App& app, Command& chosen);

}  // namespace marvanel::cli
