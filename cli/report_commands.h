// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "cli/command_line.h"
#include "registry/register.h"

namespace marvanel::cli {

/// The `reports` subcommand: buyers' reports of fakes, newest first, for a person or as JSON.
void add_reports_command(CLI::App& app, Command& chosen);

/// The reports for a person, in the locale's words: a line with the number, time, batch and
/// line (or not registered) and network, then the place, city, contact and note indented.
std::string reports_text(const std::vector<registry::Report>& reports);

/// The reports as one JSON array, every field of each; batch and line are null for a code
/// the register does not hold.
std::string reports_json(const std::vector<registry::Report>& reports);

}  // namespace marvanel::cli
