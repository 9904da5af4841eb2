// SPDX-License-Identifier: MIT
#include "cli/password_entry.h"

#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include "cli/messages.h"

namespace marvanel::cli {
namespace {

// Longer than any password typed or kept in a manager; a file given by mistake is refused.
constexpr std::size_t max_password_bytes = 1024;

// One line of `fd`, read a byte at a time so nothing after it is taken; none past the limit.
std::optional<std::string> read_line(int fd) {
    std::string line;
    char byte = 0;
    for (;;) {
        const ssize_t got = read(fd, &byte, 1);
        // A failed read gives none, even when part of the line was already read.
        if (got < 0) return std::nullopt;
        // End of input also ends the line, so a last line without a line end is still read. Empty
        // input gives an empty line, which checked refuses.
        if (got == 0 || byte == '\n') break;
        // The limit is checked before appending. Exactly 1024 bytes pass, and a 1025th byte fails
        // the read after wiping what was gathered.
        if (line.size() == max_password_bytes) {
            sodium_memzero(line.data(), line.size());
            return std::nullopt;
        }
        line += byte;
    }
    // A CRLF line end loses its carriage return too, so a file with Windows line ends gives the
    // same password.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

PasswordEntry checked(std::optional<std::string> line) {
    if (!line) return {std::nullopt, "the password cannot be read, or is over 1024 bytes"};
    if (line->empty()) return {std::nullopt, "an empty password is refused"};
    return {std::move(line), {}};
}

// Echo off for the one reading, back as it was after it, whatever happens.
class NoEcho {
  public:
    explicit NoEcho(int fd) : fd_(fd) {
        // If the terminal's settings cannot be read, set_ stays false and ask reads nothing.
        if (tcgetattr(fd_, &before_) != 0) return;
        termios quiet = before_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // ECHONL still echoes the newline, so the next prompt starts on its own line while the
        // typed characters stay hidden.
        quiet.c_lflag |= ECHONL;
        // TCSAFLUSH drops input typed before the change, so keys pressed ahead are not taken as
        // the password.
        set_ = tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
    }
    ~NoEcho() {
        if (set_) tcsetattr(fd_, TCSAFLUSH, &before_);
    }
    NoEcho(const NoEcho&) = delete;
    NoEcho& operator=(const NoEcho&) = delete;
    bool quiet() const { return set_; }

  private:
    int fd_;
    termios before_{};
    bool set_ = false;
};

std::optional<std::string> ask(int fd, int prompt_fd, const char* prompt) {
    print(prompt_fd, tr(prompt));
    const NoEcho no_echo(fd);
    // Without echo turned off, the password is not read at all rather than shown.
    if (!no_echo.quiet()) return std::nullopt;
    return read_line(fd);
}

}  // namespace

PasswordEntry password_from_line(int fd) {
    return checked(read_line(fd));
}

PasswordEntry password_from_terminal(int fd, int prompt_fd) {
    if (isatty(fd) == 0) {
        return {std::nullopt, "no terminal to ask for the password on; give it with --password-stdin"};
    }
    PasswordEntry first = checked(ask(fd, prompt_fd, "Password: "));
    // A refused first password is returned at once, and the second prompt never appears.
    if (!first.password) return first;
    std::optional<std::string> again = ask(fd, prompt_fd, "Password again: ");
    const bool same = again && *again == *first.password;
    // The second copy is wiped whatever the outcome. The first is wiped only when they differ,
    // because otherwise it is returned.
    if (again) sodium_memzero(again->data(), again->size());
    if (!same) {
        sodium_memzero(first.password->data(), first.password->size());
        return {std::nullopt, "the two passwords differ"};
    }
    return first;
}

std::string password_hash(const std::string& password) {
    if (sodium_init() < 0) return {};
    char hashed[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(hashed, password.data(), password.size(),
                              crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE,
                              crypto_pwhash_ALG_ARGON2ID13) != 0) {
        return {};
    }
    // hashed is NUL-terminated, and the string copy stops at the NUL.
    return hashed;
}

}  // namespace marvanel::cli
