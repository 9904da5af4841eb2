// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace marvanel::serve {

/// The fields of a buyer's report of a fake, as the form and the JSON body name them.
enum class ReportField { Code, Place, City, Contact, Note };

/// What is wrong with a field.
enum class ReportFault { None, Missing, TooLong, NotUtf8, ControlCharacter, NotText };

/// A report as a request gave it.
struct ReportInput {
    std::string code;
    std::string place;    // 购买地点或店铺
    std::string city;     // 城市
    std::string contact;  // 联系方式, may be empty
    std::string note;     // 说明
};

/// The first field at fault, if any.
struct ReportProblem {
    ReportFault fault = ReportFault::None;
    ReportField field = ReportField::Code;
};

/// "code", "place", "city", "contact", "note".
std::string_view field_key(ReportField field);

/// The longest a field may be: characters (code points) for the texts, bytes for the code,
/// as for a check.
std::size_t max_length(ReportField field);

/// Makes each field as it is kept (spaces around it dropped, the note's line ends as LF) and
/// checks it: every field but the contact is required, each fits its length, and each is
/// valid UTF-8 without control characters (the note may hold line ends). Returns the first
/// field at fault, in the form's order; the input is then left partly tidied.
ReportProblem tidy_report(ReportInput& input);

/// The fault in English words, for the JSON answer: "is required", "is too long", ….
std::string_view fault_text(ReportFault fault);

}  // namespace marvanel::serve
