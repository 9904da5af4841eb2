// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/text.h"
#include "registry/register.h"

namespace marvanel {

/// True for a real calendar date written YYYY-MM-DD.
bool is_date(std::string_view text);

/// The batch facts a settings file's text (GBK) holds in [Batch]: Product, MadeOn and
/// Note, in UTF-8; the date made is `today` (YYYY-MM-DD) when none is stored.
registry::BatchFacts stored_batch_facts(std::string_view content, const std::string& today);

/// Today's local date, YYYY-MM-DD.
std::string local_date_today();

/// The status text that refuses a run whose date made is not a date; nullopt when it is.
std::optional<Text> made_on_refused(const registry::BatchFacts& facts);

}  // namespace marvanel
