// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <variant>

#include "core/random_source.h"
#include "platform/app_folders.h"
#include "generation/run_environment.h"

namespace CLI {
class App;
}

namespace marvanel::cli {

/// Exit statuses of every command.
inline constexpr int exit_done = 0;
inline constexpr int exit_failed = 1;
inline constexpr int exit_usage = 2;

/// What a command works with besides its options; tests replace the services.
struct CommandContext {
    platform::AppFolders folders;  // where set.ini and data/ are
    RandomSource& random;          // the process's one exact source
    RunServices services;          // the OS services of a run
    int out_fd = 1;                // results
    int err_fd = 2;                // progress and errors
    bool err_is_terminal = false;
};

/// A parsed command line, ready to run; returns the exit status.
using Command = std::function<int(CommandContext&)>;

/// A command line answered without running anything: help or version (exit 0, text for
/// standard output) or bad usage (exit 2, text for standard error).
struct Finished {
    int exit_code;
    std::string out;
    std::string err;
};

/// Adds one subcommand with its options to the parser; when the parser picks it, it puts
/// the command to run into `chosen`.
using CommandAdder = void (*)(CLI::App& app, Command& chosen);

/// Reads the command line with every subcommand the program has.
std::variant<Command, Finished> parse_command_line(int argc, const char* const* argv,
                                                   const std::string& version);

/// The whole command line: parses it, runs the command, and returns the exit status.
int main(int argc, const char* const* argv, const std::string& version);

}  // namespace marvanel::cli
