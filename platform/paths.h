// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace marvanel::platform {

/// The folder part of a path, without a trailing separator: "/" for a file at the root,
/// "." for a bare name.
inline std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace marvanel::platform
