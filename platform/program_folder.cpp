// SPDX-License-Identifier: MIT
#include "platform/program_folder.h"

#include <unistd.h>

#include <climits>

namespace marvanel::platform {

std::string program_folder() {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return ".";
    const std::string path(buffer, static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace marvanel::platform
