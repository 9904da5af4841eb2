// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "core/text.h"
#include "generation/run_report.h"
#include "generation/status_texts.h"

namespace marvanel {

/// Why a refused or failed run did not complete, in words (GBK): the refusal, or the
/// failure with the whole lines it left.
Text failure_text(const run::RunReport& report, Language language);

/// "未完成：已停止，" + shown + … for a stopped run, with its batch and a workbook's sheets.
Text stopped_run_text(const run::RunReport& report, std::string_view shown, Language language);

/// The run's file as a person reads it (UTF-8): beside the program named from there, so the
/// text fits a status line; standard output by that name.
std::string shown_output(const std::string& path, const std::string& data_parent,
                         bool beside_program, Language language);

}  // namespace marvanel
