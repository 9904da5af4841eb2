// SPDX-License-Identifier: MIT
#include "cli/register_access.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <system_error>

#include "check/code_text.h"
#include "cli/messages.h"
#include "platform/gbk_encoding.h"
#include "registry/open_register.h"
#include "registry/postgres_connection.h"
#include "generation/status_texts.h"

namespace marvanel::cli {

void add_register_options(CLI::App& command, RegisterChoice& choice) {
    command
        .add_option("--register", choice.location,
                    "The register: a codes.db file (default: codes.db in the folder that "
                    "holds data/) or a postgresql:// URL")
        ->type_name("PATH|URL");
    command
        .add_option("--register-key", choice.key_path,
                    "The register's key file (default: register.key beside a codes.db; "
                    "required for a postgresql:// register)")
        ->type_name("FILE");
    // The check runs after the whole line is parsed, so --register-key may come before or after
    // --register. The lambda holds choice by reference, so choice must outlive the parse.
    command.parse_complete_callback([&choice] {
        if (registry::pg::is_postgres_url(choice.location) && choice.key_path.empty()) {
            throw CLI::ValidationError("--register",
                                       tr("a postgresql:// register needs --register-key FILE"));
        }
    });
}

std::string register_location(const RegisterChoice& choice, const platform::AppFolders& folders) {
    // An empty --register falls back to the default path built from the folder that holds data/.
    return choice.location.empty() ? registry::default_register_path(folders.data_parent)
                                   : choice.location;
}

std::unique_ptr<registry::Register> open_existing_register(const RegisterChoice& choice,
                                                           const CommandContext& context) {
    try {
        return registry::open_existing_register(register_location(choice, context.folders),
                                                choice.key_path);
    } catch (const registry::RegisterError& error) {
        // Only RegisterError is turned into a printed line; any other exception goes on to the
        // caller.
        print(context.err_fd, register_error_line(error));
        return nullptr;
    }
}

std::string register_error_line(const registry::RegisterError& error) {
    // Chinese words are chosen exactly when a catalogue translates the messages.
    return error_line(
        register_error_words(error, messages_translated() ? Language::Chinese : Language::English));
}

std::string code_from_line(std::string_view line) {
    // A line not in UTF-8 is read as GBK, the codes' own encoding; the blanks go as a
    // check's do, the ideographic space included.
    const std::string text = check::is_utf8(line) ? std::string(line) : platform::gbk_to_utf8(line);
    return std::string(check::trim_blanks(text));
}

std::optional<std::string_view> LineReader::next() {
    // Returned views point into buffer_ and stay valid only until the next call, which may erase
    // or resize it.
    for (;;) {
        const std::size_t end = buffer_.find('\n', at_);
        if (end != std::string::npos) {
            const std::string_view line(buffer_.data() + at_, end - at_);
            at_ = end + 1;
            return line;
        }
        if (ended_) {
            // At end of input, a last line without '\n' is still returned. A file ending in '\n'
            // gives no extra empty line, since at_ has already reached the end.
            if (at_ >= buffer_.size()) return std::nullopt;
            const std::string_view last(buffer_.data() + at_, buffer_.size() - at_);
            at_ = buffer_.size();
            return last;
        }
        // Lines already handed out are dropped before reading more, so the buffer holds only the
        // unfinished line plus one read.
        buffer_.erase(0, at_);
        at_ = 0;
        const std::size_t had = buffer_.size();
        // The buffer grows by 64 KiB and the read goes into the new room. A longer line simply
        // takes several rounds of the loop.
        buffer_.resize(had + (1 << 16));
        ssize_t got = 0;
        do {
            got = ::read(fd_, buffer_.data() + had, 1 << 16);
        } while (got < 0 && errno == EINTR);
        if (got < 0) throw std::system_error(errno, std::generic_category(), "read");
        // The buffer shrinks back to what was actually read. A read of 0 bytes sets ended_, and
        // the next round returns whatever text is left.
        buffer_.resize(had + static_cast<std::size_t>(got));
        ended_ = got == 0;
    }
}

}  // namespace marvanel::cli
