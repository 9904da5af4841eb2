// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <variant>

#include "platform/os_error.h"
#include "platform/shared_file.h"

namespace marvanel::platform {

/// Creates the file for reading and appending; fails with EEXIST when the name is taken,
/// so a file made this way belongs to its maker alone.
std::variant<SharedFile, OsError> create_exclusive(const std::string& path);

/// Removes the file's name.
[[nodiscard]] Outcome remove_file(const std::string& path);

}  // namespace marvanel::platform
