// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "platform/os_error.h"

namespace marvanel::platform {

/// The most a settings file may hold: far above any real one, far below memory.
inline constexpr std::uint64_t settings_read_limit = 64u << 20;

/// Reads a settings file named by the user: it must exist and be a regular file of at most
/// `limit` bytes. A folder, FIFO or device is refused without reading from it (EINVAL),
/// a larger file with EFBIG.
std::variant<std::string, OsError> read_settings_file(const std::string& path,
                                                      std::uint64_t limit = settings_read_limit);

}  // namespace marvanel::platform
