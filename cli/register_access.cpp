// SPDX-License-Identifier: MIT
#include "cli/register_access.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <system_error>

#include "cli/messages.h"
#include "platform/gbk_encoding.h"
#include "registry/open_register.h"
#include "registry/postgres_connection.h"
#include "run/status_texts.h"

namespace marvanel::cli {
namespace {

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = byte < 0x80                    ? 1
                             : byte >= 0xC2 && byte <= 0xDF ? 2
                             : byte >= 0xE0 && byte <= 0xEF ? 3
                             : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                            : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        const auto second = static_cast<unsigned char>(length > 1 ? text[i + 1] : 0);
        if ((byte == 0xE0 && second < 0xA0) || (byte == 0xED && second > 0x9F) ||
            (byte == 0xF0 && second < 0x90) || (byte == 0xF4 && second > 0x8F)) {
            return false;
        }
        i += length;
    }
    return true;
}

}  // namespace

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
    command.parse_complete_callback([&choice] {
        if (registry::pg::is_postgres_url(choice.location) && choice.key_path.empty()) {
            throw CLI::ValidationError("--register",
                                       tr("a postgresql:// register needs --register-key FILE"));
        }
    });
}

std::string register_location(const RegisterChoice& choice, const platform::AppFolders& folders) {
    return choice.location.empty() ? registry::default_register_path(folders.data_parent)
                                   : choice.location;
}

std::unique_ptr<registry::Register> open_existing_register(const RegisterChoice& choice,
                                                           const CommandContext& context) {
    try {
        return registry::open_existing_register(register_location(choice, context.folders),
                                                choice.key_path);
    } catch (const registry::RegisterError& error) {
        print(context.err_fd, register_error_line(error));
        return nullptr;
    }
}

std::string register_error_line(const registry::RegisterError& error) {
    return error_line(
        register_error_words(error, messages_translated() ? Language::Chinese : Language::English));
}

std::string code_from_line(std::string_view line) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const std::size_t first = line.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    line = line.substr(first, line.find_last_not_of(blanks) - first + 1);
    return valid_utf8(line) ? std::string(line) : platform::gbk_to_utf8(line);
}

std::optional<std::string_view> LineReader::next() {
    for (;;) {
        const std::size_t end = buffer_.find('\n', at_);
        if (end != std::string::npos) {
            const std::string_view line(buffer_.data() + at_, end - at_);
            at_ = end + 1;
            return line;
        }
        if (ended_) {
            if (at_ >= buffer_.size()) return std::nullopt;
            const std::string_view last(buffer_.data() + at_, buffer_.size() - at_);
            at_ = buffer_.size();
            return last;
        }
        buffer_.erase(0, at_);
        at_ = 0;
        const std::size_t had = buffer_.size();
        buffer_.resize(had + (1 << 16));
        ssize_t got = 0;
        do {
            got = ::read(fd_, buffer_.data() + had, 1 << 16);
        } while (got < 0 && errno == EINTR);
        if (got < 0) throw std::system_error(errno, std::generic_category(), "read");
        buffer_.resize(had + static_cast<std::size_t>(got));
        ended_ = got == 0;
    }
}

}  // namespace marvanel::cli
