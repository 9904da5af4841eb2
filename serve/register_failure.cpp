// SPDX-License-Identifier: MIT
#include "serve/register_failure.h"

namespace marvanel::serve {

// Busy and Io are the only kinds answered 503 without an alarm; every other listed kind breaks out
// of the switch and gets 500 with an alarm.
FailureAnswer failure_answer(registry::RegisterError::Kind kind) {
    using Kind = registry::RegisterError::Kind;
    switch (kind) {
        case Kind::Busy:
        case Kind::Io:
            return {503, false};
        case Kind::Corrupt:
        case Kind::Absent:
        case Kind::Key:
        case Kind::Denied:
        case Kind::Version:
            break;
    }
    // Any kind value the switch does not list also ends here, so an unlisted kind is treated as
    // needing a person.
    return {500, true};
}

// The alarm flag comes from failure_answer, so a kind answered 500 gets the ALARM word, e.g. "<at>
// ALARM register <kind name>: <what>".
std::string failure_log_line(const registry::RegisterError& error, std::string_view at) {
    const bool alarm = failure_answer(error.kind()).alarm;
    return std::string(at) + (alarm ? " ALARM register " : " register ") +
           std::string(registry::error_kind_name(error.kind())) + ": " + error.what();
}

}  // namespace marvanel::serve
