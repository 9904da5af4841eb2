// SPDX-License-Identifier: MIT
#pragma once

#include <cstring>
#include <optional>
#include <string>

namespace marvanel::platform {

/// A failed OS call: what was tried, on which path, and errno.
struct OsError {
    std::string operation;
    std::string path;
    int code = 0;

    /// The OS's own words for the error, e.g. "No space left on device".
    std::string reason() const { return std::strerror(code); }
};

/// Empty on success.
using Outcome = std::optional<OsError>;

}  // namespace marvanel::platform
