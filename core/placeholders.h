// SPDX-License-Identifier: MIT
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace marvanel {

/// The text with %1 … %9 replaced by the values given, in order; a placeholder without its
/// value stays as it is. UTF-8 and GBK alike: neither has '%' inside a character.
std::string fill_placeholders(std::string_view text, std::initializer_list<std::string_view> values);

}  // namespace marvanel
