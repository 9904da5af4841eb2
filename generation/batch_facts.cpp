// SPDX-License-Identifier: MIT
#include "generation/batch_facts.h"

#include <chrono>

#include "platform/gbk_encoding.h"
#include "platform/process_identity.h"
#include "platform/profile_text.h"

namespace marvanel {

bool is_date(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    // Every position other than the two dashes must be a digit, so stoi below never meets a sign
    // or a space.
    for (std::size_t k : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (text[k] < '0' || text[k] > '9') return false;
    }
    const auto number = [&](std::size_t from, std::size_t count) {
        return std::stoi(std::string(text.substr(from, count)));
    };
    const std::chrono::year_month_day date{std::chrono::year(number(0, 4)),
                                           std::chrono::month(static_cast<unsigned>(number(5, 2))),
                                           std::chrono::day(static_cast<unsigned>(number(8, 2)))};
    // ok() checks the day against its month and year: 2024-02-29 passes, while 2023-02-29 and
    // 2024-13-01 do not.
    return date.ok();
}

registry::BatchFacts stored_batch_facts(std::string_view content, const std::string& today) {
    const auto value = [&](std::string_view key) {
        // A key missing from [Batch] reads as empty, the same as an absent text.
        return platform::gbk_to_utf8(
            platform::find_profile_value(content, "Batch", key).value_or(std::string()));
    };
    registry::BatchFacts facts{value("Product"), value("MadeOn"), value("Note")};
    // Only the date gets a default; a missing product or note stays empty.
    if (facts.made_on.empty()) facts.made_on = today;
    return facts;
}

std::string local_date_today() {
    return platform::iso_local_time().substr(0, 10);
}

std::optional<Text> made_on_refused(const registry::BatchFacts& facts) {
    // An empty date is not refused here; the message is written in UTF-8 and converted to GBK, the
    // code page of Text.
    if (facts.made_on.empty() || is_date(facts.made_on)) return std::nullopt;
    return platform::utf8_to_gbk("生产日期 " + facts.made_on + " 无法使用：须为 YYYY-MM-DD 格式的日期");
}

}  // namespace marvanel
