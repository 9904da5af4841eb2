// SPDX-License-Identifier: MIT
#pragma once

#include <cstring>
#include <optional>
#include <string>

#include "platform/failure.h"

namespace marvanel::platform {

/// A failed OS call: what was tried, on which path, and errno.
struct OsError {
    std::string operation;
    std::string path;
    int code = 0;

    /// The OS's own words for the error, e.g. "No space left on device".
    std::string reason() const { return std::strerror(code); }

    /// The same as a failure: its kind from errno, "<operation> <path>: <reason>".
    Failure failure() const {
        return {failure_kind_of_errno(code), operation + " " + path + ": " + reason()};
    }
};

/// Empty on success.
using Outcome = std::optional<OsError>;

}  // namespace marvanel::platform
