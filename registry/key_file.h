// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

#include "registry/code_key.h"

namespace marvanel::registry {

/// "register.key" in the folder of the database file.
std::string key_path_beside(const std::string& database_path);

/// The key in the file; none when there is no file. Throws RegisterError when the file
/// cannot be read, is open to group or others, or holds anything but 64 hex digits and a
/// line end.
std::optional<CodeKey> read_key_file(const std::string& path);

/// Makes a new key file, readable by its owner only. When another process made one first,
/// that key is read and returned instead. Throws RegisterError on failure.
CodeKey create_key_file(const std::string& path);

}  // namespace marvanel::registry
