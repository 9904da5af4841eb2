// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string_view>

#include "core/text.h"

namespace marvanel {

/// Why a check-address template (GBK) cannot make labels' addresses, as the status text
/// that refuses the run, showing the value; nullopt when it is an http or https URL with a
/// host and exactly one "{code}" after the host, or empty (no addresses).
std::optional<Text> check_url_refused(std::string_view url_template);

}  // namespace marvanel
