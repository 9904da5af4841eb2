// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

#include "platform/time_zone.h"
#include "registry/register.h"
#include "serve/code_input.h"

namespace marvanel::serve {

/// Who stands behind the codes, as every page for buyers shows it.
struct Brand {
    std::string name;        // at the top of every page; none: only "防伪码查询"
    std::string contact;     // the contact line; none: no line
    std::string report_url;  // where "举报假冒" leads; empty: the service's own /report form
    platform::TimeZone zone; // the zone times are shown in
};

/// What a result page shows of the code's batch.
struct BatchShown {
    std::string product;  // 产品名称
    std::string made_on;  // 生产日期, YYYY-MM-DD
};

/// Text made safe for HTML content and quoted attribute values.
std::string html_escape(std::string_view text);

/// The start of a page up to its body: no outside assets, the viewport set for phones, the
/// title escaped and the page's own style inline.
std::string page_head(std::string_view title, std::string_view style);

/// "2026年12月13日 14:05:09 北京时间" from an ISO 8601 time with its offset, shown in the zone
/// and naming it ("北京时间" for Asia/Shanghai, else its offset then, as "UTC+08:00"); the
/// text itself when it is not such a time.
std::string readable_time(std::string_view iso, const platform::TimeZone& zone);

/// "2026年12月1日" from YYYY-MM-DD; the text itself when it is not one.
std::string readable_date(std::string_view date);

/// Where "举报假冒" leads for the code: the brand's report address (its "{code}" replaced by
/// the percent-encoded code), else /report?code=CODE.
std::string report_link(std::string_view code, const Brand& brand);

/// The form page: a code field and a button, nothing else needed to check a code.
std::string form_page(const Brand& brand = {});

/// The page for a counted check of `code`.
std::string result_page(std::string_view code, const registry::CheckResult& result,
                        const Brand& brand = {}, const BatchShown& batch = {});

/// The page for a code that cannot be any issued code.
std::string invalid_page(std::string_view code, const Brand& brand = {});

/// The page for a code the request could not carry (too long, NUL, not UTF-8).
std::string refused_page(CodeRefusal refusal, const Brand& brand = {});

/// The page for a client over its limit.
std::string limited_page(int retry_after_seconds, const Brand& brand = {});

/// The page for a register that cannot answer now.
std::string unavailable_page(const Brand& brand = {});

/// The page for an address that leads nowhere.
std::string not_found_page(const Brand& brand = {});

}  // namespace marvanel::serve
