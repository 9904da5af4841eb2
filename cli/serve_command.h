// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

#include "cli/command_line.h"

namespace marvanel::cli {

/// The `serve` subcommand: the checking service for buyers over the register.
void add_serve_command(CLI::App& app, Command& chosen);

/// Host and port of an ADDR:PORT text ("127.0.0.1:8080", "[::1]:8080", "0.0.0.0:0"); none
/// when it is not one.
std::optional<std::pair<std::string, int>> parse_listen_address(const std::string& text);

}  // namespace marvanel::cli
