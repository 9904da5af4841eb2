// SPDX-License-Identifier: MIT
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "platform/os_error.h"

namespace marvanel::platform {

/// One value to store under its section and key.
struct ProfileEntry {
    std::string section;
    std::string key;
    std::string value;
};

/// The whole file; "" when it does not exist, or the error that stopped the read.
std::variant<std::string, OsError> read_profile_file(const std::string& path);

/// The value stored under section and key in the file, or `fallback` when the file, the
/// section or the key is missing. Never fails.
std::string read_profile_string(const std::string& path, std::string_view section,
                                std::string_view key, std::string_view fallback);

/// Stores the values in one go, creating the file, sections or keys as needed. The file (or,
/// for a link, the file it points to) is replaced atomically; writers in other processes are
/// serialised by a lock, and nothing is written without it. A file that cannot be read or
/// is read-only is left alone and the save fails.
[[nodiscard]] Outcome write_profile_strings(const std::string& path,
                                            std::span<const ProfileEntry> entries);

/// Removes what saves killed before their rename left beside the settings file at `path`:
/// regular files of this user named like the file plus "." and six letters and digits, as
/// the saves make them. Only when no one holds the settings lock, so no save in progress
/// loses its file. Returns how many were removed.
int remove_leftover_temporaries(const std::string& path);

/// Stores one value, as write_profile_strings does.
[[nodiscard]] Outcome write_profile_string(const std::string& path, std::string_view section,
                                           std::string_view key, std::string_view value);

}  // namespace marvanel::platform
