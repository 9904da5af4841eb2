// SPDX-License-Identifier: MIT
#include "cli/console_command.h"

#include <sodium.h>

#include <CLI/CLI.hpp>
#include <memory>

#include "cli/messages.h"
#include "cli/password_entry.h"
#include "cli/register_access.h"

namespace marvanel::cli {
namespace {

// Counted in bytes, not characters: a name of three-byte UTF-8 characters, such as Chinese, fits
// at most 21 of them.
constexpr std::size_t max_name_bytes = 64;

// One instance serves both add-user and remove-user. CLI11 writes NAME, the flag and the register
// options into it while parsing, and the chosen command reads it only when it runs.
struct ConsoleOptions {
    std::string name;
    bool password_stdin = false;
    RegisterChoice register_choice;
};

// One UTF-8 character's length at `text[at]`; 0 when the bytes there are not one.
std::size_t utf8_length(std::string_view text, std::size_t at) {
    // The lead byte sets the length, for example 0x41 gives 1, 0xC3 gives 2, 0xE4 gives 3 and 0xF0
    // gives 4. Continuation bytes 0x80 to 0xBF and the leads 0xC0 and 0xC1 give 0. `at` must be
    // below text.size().
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 && lead < 0xF5 ? 4
                               : lead >= 0xE0                  ? 3
                               : lead >= 0xC2                  ? 2
                                                               : 0;
    // A character cut off by the end of the text gives 0, so a name ending mid-character is
    // refused.
    if (length == 0 || at + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        // Every byte after the lead must have the form 10xxxxxx.
        if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return 0;
    }
    return length;
}

// A name shows in the console and its log: printable UTF-8 without spaces, at most 64 bytes.
std::string name_check(const std::string& name) {
    // The limit is checked on bytes before the walk below, so a long name is refused with the
    // length message rather than the character one.
    if (name.empty() || name.size() > max_name_bytes) {
        return tr("an account name is 1 to 64 bytes long");
    }
    // `at` moves on by whole characters. utf8_length has already checked that each character fits
    // inside the name, so the walk never reads past the end.
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t length = utf8_length(name, at);
        const auto byte = static_cast<unsigned char>(name[at]);
        // Only single-byte characters are checked for space, control and DEL, so "a b" is refused
        // at its space. Multi-byte characters pass once their bytes are well formed.
        if (length == 0 || (length == 1 && (byte <= 0x20 || byte == 0x7F))) {
            return tr("an account name is UTF-8 text without spaces or control characters");
        }
        at += length;
    }
    // For CLI11's validator an empty text means the value is accepted; any other text is its error
    // message.
    return {};
}

// The register is opened first: nobody types a password for a register that is not there.
int add_user(const ConsoleOptions& options, CommandContext& context) {
    // A register that cannot be opened ends the command with exit 1 before any prompt.
    auto reg = open_existing_register(options.register_choice, context);
    if (!reg) return exit_failed;
    // The password comes from descriptor 0, either as its first line or from the terminal, which
    // is also given standard error's descriptor.
    PasswordEntry entry = options.password_stdin ? password_from_line(0)
                                                 : password_from_terminal(0, context.err_fd);
    if (!entry.password) {
        // The refusal is kept in English and translated only here.
        print(context.err_fd, error_line(tr(entry.refusal.c_str())));
        return exit_failed;
    }
    const std::string hashed = password_hash(*entry.password);
    // The typed password is zeroed right after hashing and before any branch, so none of the
    // returns below leaves it in memory. sodium_memzero is a wipe the compiler does not remove.
    sodium_memzero(entry.password->data(), entry.password->size());
    // password_hash gives an empty text when it fails, which this message reports as running out
    // of memory.
    if (hashed.empty()) {
        print(context.err_fd, error_line(tr("the password could not be hashed (out of memory)")));
        return exit_failed;
    }
    try {
        // A false return means the name is already taken. A register that fails throws
        // RegisterError instead.
        if (!reg->add_account(options.name, hashed)) {
            print(context.err_fd, error_line(fill(tr("account %1 exists already in %2"),
                                                  {options.name, reg->location()})));
            return exit_failed;
        }
    } catch (const registry::RegisterError& error) {
        print(context.err_fd, register_error_line(error));
        return exit_failed;
    }
    print(context.out_fd, fill(tr("account %1 added"), {options.name}) + "\n");
    return exit_done;
}

// Removing an account asks for no password; it needs only the register and the name.
int remove_user(const ConsoleOptions& options, CommandContext& context) {
    auto reg = open_existing_register(options.register_choice, context);
    if (!reg) return exit_failed;
    try {
        // A false return means no account has that name, which gives exit 1.
        if (!reg->remove_account(options.name)) {
            print(context.err_fd, error_line(fill(tr("no account %1 in %2"),
                                                  {options.name, reg->location()})));
            return exit_failed;
        }
    } catch (const registry::RegisterError& error) {
        print(context.err_fd, register_error_line(error));
        return exit_failed;
    }
    print(context.out_fd, fill(tr("account %1 removed"), {options.name}) + "\n");
    return exit_done;
}

// Builds the parts both account subcommands share: a required NAME checked by name_check, and the
// register options. Each caller adds its own callback.
CLI::App* add_user_command(CLI::App& console, const char* name, const char* help,
                           const std::shared_ptr<ConsoleOptions>& options) {
    auto* command = console.add_subcommand(name, help);
    command->add_option("NAME", options->name, "the account's name")
        ->required()
        ->check([](const std::string& value) { return name_check(value); });
    add_register_options(*command, options->register_choice);
    return command;
}

}  // namespace

void add_console_command(CLI::App& app, Command& chosen) {
    // The shared_ptr keeps the options alive after this function returns, because both callbacks
    // and the commands they store hold copies of it.
    auto options = std::make_shared<ConsoleOptions>();
    auto* console = app.add_subcommand("console", "add-user, remove-user: the maker's console's accounts");
    // A bare `console` is a parse error: one of its two subcommands must follow.
    console->require_subcommand(1);
    auto* add = add_user_command(*console, "add-user",
                                 "adds an account; asks for its password twice, without echo",
                                 options);
    // --password-stdin is added only to add-user, since remove-user asks for no password.
    add->add_flag("--password-stdin", options->password_stdin,
                  "reads the password from the first line of standard input");
    // CLI11 runs this callback only when add-user was parsed. `chosen` is captured by reference,
    // so it must outlive parsing, as the Command local in parse_command_line does.
    add->callback([options, &chosen] {
        chosen = [options](CommandContext& context) { return add_user(*options, context); };
    });
    auto* remove = add_user_command(*console, "remove-user", "removes an account", options);
    remove->callback([options, &chosen] {
        chosen = [options](CommandContext& context) { return remove_user(*options, context); };
    });
}

}  // namespace marvanel::cli
