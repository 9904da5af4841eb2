// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

namespace marvanel::cli {

/// Where a password comes from and what became of the asking.
struct PasswordEntry {
    std::optional<std::string> password;  // none when it could not be had
    std::string refusal;                  // why not, in English (for tr())
};

/// The first line of `fd` (without its line end), as `--password-stdin` reads it.
PasswordEntry password_from_line(int fd);

/// Asks for the password twice on the terminal at `fd`, without echo, prompting on
/// `prompt_fd`; refused when `fd` is no terminal or the two differ.
PasswordEntry password_from_terminal(int fd, int prompt_fd);

/// The password's crypto_pwhash_str (argon2id, interactive limits); empty when libsodium
/// could not hash it (out of memory).
std::string password_hash(const std::string& password);

}  // namespace marvanel::cli
