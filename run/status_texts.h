// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string_view>

#include "core/text.h"

namespace marvanel {

/// quantity + "个防伪码生成中…………"
Text run_started_text(std::string_view quantity_text);

/// "生成" + quantity + "个防伪码,耗时：" + seconds + "秒。" + " " + the contact text.
Text run_finished_text(std::string_view quantity_text, std::int64_t seconds);

/// What could not be done to a file, as the failure text says it.
enum class FailedStep { CreateFolder, OpenFile, WriteFile };

/// "生成失败：" + what failed + " " + path + " (" + reason + ")"; the path and reason in GBK.
Text run_failed_text(FailedStep step, std::string_view path, std::string_view reason);

}  // namespace marvanel
