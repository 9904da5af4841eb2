// SPDX-License-Identifier: MIT
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace marvanel::cli {

/// How a usage error ends: where to find the usage.
inline constexpr const char* usage_hint =
    "Usage: marvanel COMMAND [OPTIONS]; try 'marvanel --help'.";

/// Writes all of `text` to `fd`; gives up quietly when the other end is gone.
void print(int fd, std::string_view text);

/// "marvanel: " + message + "\n": how every message on standard error begins.
std::string error_line(std::string_view message);

/// Makes tr() follow the locale's messages (LC_MESSAGES, LANGUAGE), with the catalogues
/// under `locale_dir` (<dir>/<lang>/LC_MESSAGES/marvanel.mo); numbers keep their C form.
void use_locale_messages(const std::string& locale_dir);

/// The catalogue folder beside an installed or built program: <bin>/../share/locale.
std::string locale_dir_beside(const std::string& program_folder);

/// The message in the locale's language (UTF-8); `english` itself when there is none.
const char* tr(const char* english);

/// True when messages are shown in another language than English.
bool messages_translated();

/// A check for a word option: the message names the words it takes, in the user's language.
std::string one_of_words(const std::string& value, std::initializer_list<std::string_view> words);

/// `text` with %1 … %9 replaced by the arguments in order.
std::string fill(std::string_view text, std::initializer_list<std::string_view> args);

}  // namespace marvanel::cli
