// SPDX-License-Identifier: MIT
#include "cli/messages.h"

#include <unistd.h>

#include <cerrno>

namespace marvanel::cli {

void print(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::string error_line(std::string_view message) {
    std::string line = "marvanel: ";
    line += message;
    if (!line.ends_with('\n')) line += '\n';
    return line;
}

}  // namespace marvanel::cli
