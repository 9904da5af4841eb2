// SPDX-License-Identifier: MIT
#include "serve/console_lists.h"

#include <chrono>
#include <cstdio>
#include <map>

namespace marvanel::serve {

namespace {

using Kind = Column::Kind;

std::string text(std::int64_t number) {
    return std::to_string(number);
}

}  // namespace

std::string label_place(std::int64_t batch, std::int64_t line) {
    if (batch <= 0) return "未登记";
    return "批次 " + text(batch) + " 第 " + text(line) + " 行";
}

std::string state_words(registry::BatchState state) {
    switch (state) {
        case registry::BatchState::Active: return "正常";
        case registry::BatchState::Suspended: return "已暂停";
        case registry::BatchState::Recalled: return "已召回";
    }
    // Reached only for a value outside the three enumerators.
    return "正常";
}

Table batches_table(const std::vector<registry::Batch>& batches,
                    const std::vector<registry::BatchChecks>& checks) {
    Table table{.columns = {{"batch", "批次", Kind::Number},
                            {"product", "产品名称"},
                            {"made_on", "生产日期"},
                            {"lines", "行数", Kind::Number},
                            {"checks", "查询次数", Kind::Number},
                            {"first_checked_at", "首次查询", Kind::Time},
                            {"last_checked_at", "最近查询", Kind::Time},
                            {"state", "状态"}},
                .rows = {}};
    // Indexes the checks by batch number; if a batch appears twice, its last entry wins.
    std::map<std::int64_t, const registry::BatchChecks*> by_batch;
    for (const auto& entry : checks) by_batch[entry.batch] = &entry;
    // Walks the batches backwards, so rows come out in the reverse of the order given.
    for (auto it = batches.rbegin(); it != batches.rend(); ++it) {
        const auto found = by_batch.find(it->number);
        // A batch with no checks entry gets a default-constructed BatchChecks for its count and
        // times.
        const registry::BatchChecks none{};
        const registry::BatchChecks& seen = found == by_batch.end() ? none : *found->second;
        table.rows.push_back({text(it->number), it->facts.product, it->facts.made_on,
                              text(it->lines), text(seen.checks), seen.first_checked_at,
                              seen.last_checked_at, state_words(it->state)});
    }
    return table;
}

Table day_checks_table(const std::vector<registry::DayChecks>& days) {
    Table table{.columns = {{"day", "日期"},
                            {"batch", "批次", Kind::Number},
                            {"checks", "查询次数", Kind::Number}},
                .rows = {}};
    for (const auto& day : days) {
        // Batch 0 or below reads "未登记", as in label_place.
        table.rows.push_back({day.day, day.batch > 0 ? text(day.batch) : "未登记",
                              text(day.checks)});
    }
    return table;
}

Table copies_table(const std::vector<registry::CopiedCode>& copies) {
    Table table{.columns = {{"place", "标签位置"},
                            {"checks", "查询次数", Kind::Number},
                            {"networks", "网络数", Kind::Number},
                            {"first_checked_at", "首次查询", Kind::Time},
                            {"last_checked_at", "最近查询", Kind::Time}},
                .rows = {}};
    for (const auto& copy : copies) {
        table.rows.push_back({label_place(copy.batch, copy.line), text(copy.checks), text(copy.networks),
                              copy.first_checked_at, copy.last_checked_at});
    }
    return table;
}

Table guessing_table(const std::vector<registry::GuessingClient>& clients) {
    Table table{.columns = {{"network", "客户网络"},
                            {"hour", "时段"},
                            {"unknown_checks", "查无此码次数", Kind::Number}},
                .rows = {}};
    for (const auto& client : clients) {
        // The hour "YYYY-MM-DDTHH" reads as "YYYY-MM-DD HH:00".
        std::string hour = client.hour;
        // "YYYY-MM-DDT13" becomes "YYYY-MM-DD 13:00"; any other shape is shown as given.
        if (hour.size() == 13 && hour[10] == 'T') hour = hour.substr(0, 10) + " " + hour.substr(11) + ":00";
        table.rows.push_back({client.network, hour, text(client.unknown_checks)});
    }
    return table;
}

Table reports_table(const std::vector<registry::Report>& reports) {
    Table table{.columns = {{"number", "编号", Kind::Number},
                            {"at", "时间", Kind::Time},
                            {"place", "标签位置"},
                            {"shop", "购买地点或店铺"},
                            {"city", "城市"},
                            {"contact", "联系方式"},
                            {"note", "说明"},
                            {"network", "客户网络"}},
                .rows = {}};
    for (const auto& report : reports) {
        table.rows.push_back({text(report.number), report.at,
                              label_place(report.batch, report.line), report.place, report.city,
                              report.contact, report.note, report.network});
    }
    return table;
}

std::vector<std::string> days_up_to(const std::string& last_day, int count) {
    int y = 0;
    unsigned m = 0, d = 0;
    char rest = 0;
    // The trailing %c must find nothing, so exactly 3 fields means the date fills all ten
    // characters. A string like "2024-5-7xx" matches the %c and returns 4, so it is rejected.
    if (last_day.size() < 10 ||
        std::sscanf(last_day.substr(0, 10).c_str(), "%4d-%2u-%2u%c", &y, &m, &d, &rest) != 3) {
        return {};
    }
    const std::chrono::year_month_day last{std::chrono::year{y}, std::chrono::month{m},
                                           std::chrono::day{d}};
    // Rejects parsed but impossible dates, such as month 13 or day 30 of February.
    if (!last.ok()) return {};
    std::vector<std::string> days;
    const std::chrono::sys_days end{last};
    // Counting k down gives oldest first. A count of 3 yields the day two before, the day before,
    // and the last day, and day arithmetic crosses month and year ends. A count of 0 or less
    // yields an empty list.
    for (int k = count - 1; k >= 0; --k) {
        const std::chrono::year_month_day day{end - std::chrono::days{k}};
        char out[16];
        std::snprintf(out, sizeof out, "%04d-%02u-%02u", static_cast<int>(day.year()),
                      static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
        days.push_back(out);
    }
    return days;
}

}  // namespace marvanel::serve
