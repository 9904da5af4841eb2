// SPDX-License-Identifier: MIT
#include <array>
#include <utility>

#include "registry/register.h"

namespace marvanel::registry {
namespace {

// The stored name of each outcome; a stored text must match one of these exactly, case included,
// to be read back.
constexpr std::array<std::pair<Outcome, std::string_view>, 5> outcome_names = {{
    {Outcome::Running, "running"},
    {Outcome::Complete, "complete"},
    {Outcome::Stopped, "stopped"},
    {Outcome::Failed, "failed"},
    {Outcome::Interrupted, "interrupted"},
}};

// The same for batch states; the two tables are searched separately, so "running" is never taken
// for a state.
constexpr std::array<std::pair<BatchState, std::string_view>, 3> state_names = {{
    {BatchState::Active, "active"},
    {BatchState::Suspended, "suspended"},
    {BatchState::Recalled, "recalled"},
}};

// A linear scan over the table; a value the table lacks, such as an enumerator cast from an
// out-of-range integer, gives an empty view rather than throwing.
template <typename Value, std::size_t N>
std::string_view name_of(const std::array<std::pair<Value, std::string_view>, N>& table,
                         Value value) {
    for (const auto& [v, name] : table) {
        if (v == value) return name;
    }
    return {};
}

// Gives the first value whose name equals the text; "Complete" or " running" gives none, which the
// Register contract treats as a corrupt register.
template <typename Value, std::size_t N>
std::optional<Value> value_of(const std::array<std::pair<Value, std::string_view>, N>& table,
                              std::string_view name) {
    for (const auto& [v, n] : table) {
        if (n == name) return v;
    }
    return std::nullopt;
}

}  // namespace

std::string_view error_kind_name(RegisterError::Kind kind) {
    return platform::failure_kind_name(kind);
}

std::string_view outcome_name(Outcome outcome) {
    return name_of(outcome_names, outcome);
}

std::optional<Outcome> outcome_from_name(std::string_view name) {
    return value_of(outcome_names, name);
}

std::string_view state_name(BatchState state) {
    return name_of(state_names, state);
}

std::optional<BatchState> state_from_name(std::string_view name) {
    return value_of(state_names, name);
}

}  // namespace marvanel::registry
