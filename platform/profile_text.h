// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The private-profile (INI) format as text: "[section]" and "key=value" lines, names matched
// without regard to ASCII case, every other line kept byte for byte.
namespace marvanel::platform {

/// Longest value a read returns, in bytes.
inline constexpr std::size_t profile_value_limit = 10239;

/// The value under section and key, trimmed of blanks and one pair of enclosing quotes and cut
/// to the limit; nullopt when the section or the key is missing.
std::optional<std::string> find_profile_value(std::string_view content, std::string_view section,
                                              std::string_view key);

/// The content with the value set: replaced in place, or a new key at the end of its section,
/// or a new section at the end. CR, LF and NUL are dropped from the names and the value.
std::string set_profile_value(std::string_view content, std::string_view section,
                              std::string_view key, std::string_view value);

}  // namespace marvanel::platform
