// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace marvanel {

/// Appends the bytes percent-encoded: all but A-Z a-z 0-9 - . _ ~ as %XX (capital hex).
/// The one encoder of codes in addresses: a label's link and the service's own redirect
/// must write a code alike.
void append_percent_encoded(std::string& out, std::string_view bytes);

/// The bytes percent-encoded (see append_percent_encoded).
std::string percent_encoded(std::string_view bytes);

}  // namespace marvanel
