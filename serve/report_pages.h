// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "serve/report_input.h"

namespace marvanel::serve {

/// The report form with `values` filled in and its hidden CSRF token; `message`, when not
/// empty, stands above the form, and the field at fault is marked and takes the focus.
std::string report_form_page(const ReportInput& values, std::string_view token,
                             std::string_view message,
                             std::optional<ReportField> at_fault = std::nullopt);

/// What the buyer is told about a field at fault, in Chinese.
std::string report_fault_message(const ReportProblem& problem);

/// The thanks for a stored report, with its number.
std::string report_thanks_page(std::int64_t number);

/// A page with one message, for a report that cannot be taken as it came.
std::string report_message_page(std::string_view title, std::string_view message);

}  // namespace marvanel::serve
