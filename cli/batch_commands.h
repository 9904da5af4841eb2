// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "cli/command_line.h"
#include "registry/register.h"

namespace marvanel::cli {

/// The `batches` subcommand: the register's batches as a table, or as JSON.
void add_batches_command(CLI::App& app, Command& chosen);

/// The `batch` subcommand: suspend, resume or recall one batch.
void add_batch_command(CLI::App& app, Command& chosen);

/// The batches as a table with a header line: number, start, mode, lines, outcome, state.
std::string batches_table(const std::vector<registry::Batch>& batches);

/// The batches as one JSON array, every field of each.
std::string batches_json(const std::vector<registry::Batch>& batches);

}  // namespace marvanel::cli
