// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace marvanel::platform {

/// GBK bytes to UTF-8; bytes that are not GBK become U+FFFD.
std::string gbk_to_utf8(std::string_view gbk);

/// UTF-8 to GBK; characters GBK cannot hold become "?".
std::string utf8_to_gbk(std::string_view utf8);

}  // namespace marvanel::platform
