// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace marvanel::platform {

/// An OS error in Chinese words (UTF-8), for the window, which speaks Chinese whatever the
/// locale: "磁盘已满" for ENOSPC; "系统错误 N" for an error without words of its own.
std::string chinese_error_words(int code);

}  // namespace marvanel::platform
