// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

#include "registry/register.h"

namespace marvanel::serve {

/// How the service answers a check the register could not answer.
struct FailureAnswer {
    int status;  // 503: it passes, try again; 500: broken until a person mends it
    bool alarm;  // the log line is an alarm for whoever watches the service
};

/// The answer to each kind of register failure: busy and io pass (503); a corrupt register,
/// and one gone, denied, of another version or with another key, need a person (500).
FailureAnswer failure_answer(registry::RegisterError::Kind kind);

/// The log line for a failed check: "<at> ALARM register corrupt: <what>" for an alarm,
/// "<at> register busy: <what>" otherwise.
std::string failure_log_line(const registry::RegisterError& error, std::string_view at);

}  // namespace marvanel::serve
