// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

#include "registry/register.h"
#include "serve/console_table.h"

namespace marvanel::serve {

/// What every signed-in page needs besides its body.
struct ConsoleFrame {
    std::string_view path;   // the page's own address, marked in the menu
    std::string account;
    std::string csrf;        // the session's form token, for the sign-out button
};

/// The sign-in form; `message` (plain text) above it when not empty.
std::string login_page(std::string_view csrf, std::string_view message, std::string_view name);

/// A signed-in page: menu, title, body (HTML).
std::string console_page(const ConsoleFrame& frame, std::string_view title, const std::string& body);

/// A page that only says something, with a way back; for refusals and failures.
std::string console_message_page(std::string_view title, std::string_view message,
                                 std::string_view back);

/// The batches with buttons to suspend, resume and recall each.
std::string batches_body(const Table& batches, const std::vector<registry::BatchState>& states,
                         std::string_view csrf, const platform::TimeZone& zone);

/// The second step of a recall: what it does, and the button that does it.
std::string recall_confirm_body(std::int64_t batch, std::string_view csrf);

/// A list with its explanation and its CSV download.
std::string list_body(std::string_view intro, const Table& table, std::string_view csv_path,
                      const platform::TimeZone& zone);

}  // namespace marvanel::serve
