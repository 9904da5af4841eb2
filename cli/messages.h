// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace marvanel::cli {

/// Writes all of `text` to `fd`; gives up quietly when the other end is gone.
void print(int fd, std::string_view text);

/// "marvanel: " + message + "\n": how every message on standard error begins.
std::string error_line(std::string_view message);

}  // namespace marvanel::cli
