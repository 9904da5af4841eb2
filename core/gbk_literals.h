// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

// GBK bytes of the item texts the core compares against; sources are UTF-8, so the
// bytes are spelled out (a test checks them against a real GBK conversion).
namespace marvanel::gbk {

inline constexpr std::string_view digits = "\xCA\xFD\xD7\xD6";   // 数字
inline constexpr std::string_view letters = "\xD7\xD6\xC4\xB8";  // 字母
inline constexpr std::string_view digits_and_letters =
    "\xCA\xFD\xD7\xD6+\xD7\xD6\xC4\xB8";  // 数字+字母
inline constexpr std::string_view readable = "\xD2\xD7\xB6\xC1\xD7\xD6\xB7\xFB";  // 易读字符

}  // namespace marvanel::gbk
