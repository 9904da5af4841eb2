// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "platform/os_error.h"

namespace marvanel::platform {

/// Cuts the file back to the end of its last whole line (its last '\n'), dropping what a
/// torn last write left after it, and returns the whole lines it then holds.
std::variant<std::int64_t, OsError> cut_to_whole_lines(const std::string& path);

}  // namespace marvanel::platform
