// SPDX-License-Identifier: MIT
#include "check/verdict.h"

#include <array>

namespace marvanel::check {
namespace {

using Status = registry::CheckResult::Status;
using State = registry::BatchState;

// One row a verdict: its word, the check status and the batch state that give it.
struct Row {
    // An empty status or state means no check status or batch state leads to this verdict. Unknown
    // comes from a state only when the code is not found, and Invalid comes from neither.
    Verdict verdict;
    std::string_view word;
    std::optional<Status> status;
    std::optional<State> state;
};

// Each verdict has exactly one row; every lookup below returns the first matching row.
constexpr std::array<Row, 5> rows{{
    {Verdict::Genuine, "genuine", Status::Genuine, State::Active},
    {Verdict::Unknown, "unknown", Status::Unknown, std::nullopt},
    {Verdict::Suspended, "suspended", Status::Suspended, State::Suspended},
    {Verdict::Recalled, "recalled", Status::Recalled, State::Recalled},
    {Verdict::Invalid, "invalid", std::nullopt, std::nullopt},
}};

}  // namespace

std::string_view verdict_word(Verdict verdict) {
    for (const Row& row : rows) {
        if (row.verdict == verdict) return row.word;
    }
    // Reached only for a value outside the enum's five.
    return "unknown";
}

Verdict verdict_of(Status status) {
    for (const Row& row : rows) {
        if (row.status == status) return row.verdict;
    }
    return Verdict::Unknown;
}

// A missing look-up gives Unknown. Rows whose state is empty never equal a present state, so a
// state in no row also falls back to Unknown.
Verdict verdict_of(const std::optional<registry::Lookup>& found) {
    if (!found) return Verdict::Unknown;
    for (const Row& row : rows) {
        if (row.state == found->state) return row.verdict;
    }
    return Verdict::Unknown;
}

// Needs both the state and a status in the same row, so Active answers Genuine; a state matching
// no such row answers Unknown.
Status status_of(State state) {
    for (const Row& row : rows) {
        if (row.state == state && row.status) return *row.status;
    }
    return Status::Unknown;
}

}  // namespace marvanel::check
