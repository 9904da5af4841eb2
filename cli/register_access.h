// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/command_line.h"
#include "registry/register.h"

namespace marvanel::cli {

/// The register a command was pointed at on its command line.
struct RegisterChoice {
    std::string location;  // --register: a codes.db path or a postgresql:// URL
    std::string key_path;  // --register-key: needed for a URL
};

/// Adds --register and --register-key to a command; a URL without a key is bad usage.
void add_register_options(CLI::App& command, RegisterChoice& choice);

/// The register a command uses: the one named with --register, else codes.db in the folder
/// that holds data/.
std::string register_location(const RegisterChoice& choice, const platform::AppFolders& folders);

/// Opens a register that must exist already, for a command that reads it or changes its
/// batches' states, writing nothing on the way; on failure prints why on standard error and
/// returns none.
std::unique_ptr<registry::Register> open_existing_register(const RegisterChoice& choice,
                                                           const CommandContext& context);

/// A register's failure as a line for standard error: in Chinese the words for its kind and
/// the register's location, in English the register's own text.
std::string register_error_line(const registry::RegisterError& error);

/// A code as read from a line of input: without its line end and surrounding blanks, in
/// UTF-8 (a line that is not UTF-8 is read as GBK, the code files' own form).
std::string code_from_line(std::string_view line);

/// Reads a file descriptor line by line, without the '\n'.
class LineReader {
  public:
    explicit LineReader(int fd) : fd_(fd) {}
    /// The next line; none at the end. Throws std::system_error when reading fails.
    std::optional<std::string_view> next();

  private:
    int fd_;
    std::string buffer_;
    std::size_t at_ = 0;
    bool ended_ = false;
};

}  // namespace marvanel::cli
