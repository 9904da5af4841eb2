// SPDX-License-Identifier: MIT
#include "platform/program_folder.h"

#include <unistd.h>

#include <climits>

#include "platform/paths.h"

namespace marvanel::platform {

std::string program_folder() {
    char buffer[PATH_MAX];
    // /proc/self/exe links to the running executable; readlink writes no terminating NUL, so the
    // returned length alone bounds the path.
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return ".";
    return folder_of(std::string(buffer, static_cast<std::size_t>(length)));
}

}  // namespace marvanel::platform
