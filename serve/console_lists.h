// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "registry/register.h"
#include "serve/console_table.h"

namespace marvanel::serve {

/// "批次 N 第 M 行": where the maker finds a label, since the register keeps no code text.
std::string label_place(std::int64_t batch, std::int64_t line);

/// "正常", "已暂停", "已召回".
std::string state_words(registry::BatchState state);

/// The batches with their checks, newest first.
Table batches_table(const std::vector<registry::Batch>& batches,
                    const std::vector<registry::BatchChecks>& checks);
/// Checks per day and batch, as the register gives them.
Table day_checks_table(const std::vector<registry::DayChecks>& days);
/// 疑似复制: codes checked as a copied label is.
Table copies_table(const std::vector<registry::CopiedCode>& copies);
/// 疑似猜码: networks with many unknown checks in an hour.
Table guessing_table(const std::vector<registry::GuessingClient>& clients);
/// The buyers' reports, newest first.
Table reports_table(const std::vector<registry::Report>& reports);

/// The `count` days up to and including `last_day` (YYYY-MM-DD), oldest first; empty when
/// `last_day` is not a date.
std::vector<std::string> days_up_to(const std::string& last_day, int count);

}  // namespace marvanel::serve
