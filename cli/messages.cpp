// SPDX-License-Identifier: MIT
#include "cli/messages.h"

#include "core/placeholders.h"

#include <libintl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <vector>

namespace marvanel::cli {
namespace {

// The one catalogue name that use_locale_messages binds and tr looks up, so both work on the same
// marvanel.mo.
constexpr const char* domain = "marvanel";

}  // namespace

void print(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        // A write cut short by a signal is tried again. Any other failure, or a write of nothing,
        // ends the printing and drops the rest.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        // A partial write leaves the rest for the next round: with 10 bytes and 4 written, the
        // loop goes on with the last 6.
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::string error_line(std::string_view message) {
    std::string line = "marvanel: ";
    line += message;
    // The newline is added only when missing, so a message that already ends in one is not
    // followed by a blank line.
    if (!line.ends_with('\n')) line += '\n';
    return line;
}

void use_locale_messages(const std::string& locale_dir) {
    // Only the language: numbers, dates and sorting stay as the C locale has them, so what
    // the commands print for scripts never changes with the user's locale.
    std::setlocale(LC_MESSAGES, "");
    std::setlocale(LC_CTYPE, "");
    ::bindtextdomain(domain, locale_dir.c_str());
    ::bind_textdomain_codeset(domain, "UTF-8");
}

std::string locale_dir_beside(const std::string& program_folder) {
    return program_folder + "/../share/locale";
}

const char* tr(const char* english) { return ::dgettext(domain, english); }

bool messages_translated() {
    // With no catalogue, dgettext hands back the English text itself, so the two strings match; a
    // catalogue that translates the usage hint makes them differ.
    return std::strcmp(tr(usage_hint), usage_hint) != 0;
}

std::string one_of_words(const std::string& value, std::initializer_list<std::string_view> words) {
    std::string list;
    for (std::string_view word : words) {
        // An empty result means the value is one of the words. For words {a, b} and value c, the
        // result is "takes a, b, not 'c'".
        if (word == value) return {};
        // The separator is translated too, and the first word gets none.
        list += list.empty() ? "" : tr(", ");
        list += word;
    }
    return fill(tr("takes %1, not '%2'"), {list, value});
}

std::string fill(std::string_view text, std::initializer_list<std::string_view> args) {
    return fill_placeholders(text, args);
}

}  // namespace marvanel::cli
