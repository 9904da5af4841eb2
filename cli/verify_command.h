// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "cli/command_line.h"
#include "registry/register.h"

namespace marvanel::cli {

/// The `verify` subcommand: looks codes up in the register without counting a check.
void add_verify_command(CLI::App& app, Command& chosen);

/// What verify prints for one code: "genuine batch B line L", "unknown", "suspended" or
/// "recalled".
std::string verdict_text(const std::optional<registry::Lookup>& found);

}  // namespace marvanel::cli
