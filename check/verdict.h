// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string_view>

#include "registry/register.h"

namespace marvanel::check {

/// What a check tells of a code.
enum class Verdict { Genuine, Unknown, Suspended, Recalled, Invalid };

/// "genuine", "unknown", "suspended", "recalled", "invalid": the words of the JSON API and of
/// `verify`.
std::string_view verdict_word(Verdict verdict);

/// The verdict of a counted check.
Verdict verdict_of(registry::CheckResult::Status status);

/// The verdict of a look-up: unknown when the code is not registered, else its batch's state.
Verdict verdict_of(const std::optional<registry::Lookup>& found);

/// What a check of a code in a batch of this state answers.
registry::CheckResult::Status status_of(registry::BatchState state);

}  // namespace marvanel::check
