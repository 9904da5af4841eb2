// SPDX-License-Identifier: MIT
#include "serve/pages.h"

#include <cstdio>
#include <string>

#include "core/percent_encoding.h"

namespace marvanel::serve {

namespace {

// Inline style only: no outside assets, readable from a 320 px phone up.
constexpr std::string_view style = R"html(body{margin:0;background:#f4f5f7;color:#1d1d1f;font-family:"WenQuanYi Micro Hei","Noto Sans CJK SC","PingFang SC","Microsoft YaHei",sans-serif;font-size:18px;line-height:1.6}
main{max-width:32em;margin:0 auto;padding:1em}
h1{font-size:1.4em;margin:.4em 0 .8em}
.result{background:#fff;border-left:.4em solid #888;border-radius:.3em;padding:.6em 1em;margin-bottom:1.2em;overflow-wrap:anywhere}
.result h2{font-size:1.3em;margin:.2em 0}
.result p{margin:.4em 0}
.genuine{border-color:#1a7f37}.genuine h2{color:#1a7f37}
.again{border-color:#b35900}.again h2{color:#b35900}
.bad{border-color:#c62828}.bad h2{color:#c62828}
.code{color:#555;font-size:.9em}
.brand{font-size:1.5em;font-weight:bold;margin:.3em 0 0;overflow-wrap:anywhere}
.facts p{margin:.3em 0;overflow-wrap:anywhere}
.contact{margin:1.2em 0 .3em;overflow-wrap:anywhere}
.report{display:inline-block;margin:.4em 0;padding:.3em .9em;border:1px solid #c62828;border-radius:.3em;color:#c62828;text-decoration:none}
form{display:flex;flex-wrap:wrap;gap:.5em;align-items:center}
label{width:100%}
input{flex:1 1 12em;min-width:0;font-size:1em;padding:.5em;border:1px solid #999;border-radius:.3em}
button{font-size:1em;padding:.5em 1.2em;border:0;border-radius:.3em;background:#1d5fbf;color:#fff}
)html";

// Opens the body and the main column that tail closes, so every page built by top() must end with
// bottom().
constexpr std::string_view body_start = R"html(<body>
<main>
)html";

// A GET form whose field is named "code", so submitting it sends the typed code to /check as the
// query parameter code; required stops an empty submit in the browser.
constexpr std::string_view form = R"html(<form method="get" action="/check">
<label for="code">请输入产品标签上的防伪码：</label>
<input id="code" name="code" type="text" autocomplete="off" autocapitalize="off" spellcheck="false" required>
<button type="submit">查询</button>
</form>
)html";

constexpr std::string_view tail = "</main>\n</body>\n</html>\n";

// The top of every page: the brand, then what the page is.
std::string top(const Brand& brand) {
    // Builds the head with the shared title and inline style, then opens the body; the brand
    // header is added only when the brand has a name, escaped because it comes from configuration.
    std::string html = page_head("防伪码查询", style) + std::string(body_start);
    if (!brand.name.empty()) html += "<header class=\"brand\">" + html_escape(brand.name) + "</header>\n";
    html += "<h1>防伪码查询</h1>\n";
    return html;
}

// The end of every page: the form, then the contact line.
std::string bottom(const Brand& brand) {
    // Starts from the form so every page, result or error, lets the buyer try another code; the
    // contact line follows only when set, and tail closes what top() opened.
    std::string html(form);
    if (!brand.contact.empty()) {
        html += "<p class=\"contact\">联系商家：" + html_escape(brand.contact) + "</p>\n";
    }
    html += tail;
    return html;
}

// What a result shows besides its line, each an HTML paragraph.
struct Extras {
    std::string facts;   // the batch's product and date, the check time
    std::string report;  // the "举报假冒" link
};

// Assembles a whole page: kind becomes the result box's CSS class (genuine, again or bad), while
// title and message go in unescaped, so a caller that puts outside text in the message must escape
// it itself, as the repeat-check message does with its time.
std::string page(std::string_view kind, std::string_view title, const std::string& message,
                 std::string_view code, const Brand& brand, const Extras& extras = {}) {
    std::string html = top(brand);
    html += "<section class=\"result ";
    html += kind;
    html += "\">\n<h2>";
    html += title;
    html += "</h2>\n<p>";
    html += message;
    html += "</p>\n";
    // Pages with no code to show (refused, limited, unavailable, not found) pass an empty code and
    // get no code line.
    if (!code.empty()) {
        html += "<p class=\"code\">防伪码：<span>" + html_escape(code) + "</span></p>\n";
    }
    if (!extras.facts.empty()) html += "<div class=\"facts\">\n" + extras.facts + "</div>\n";
    html += extras.report;
    html += "</section>\n";
    html += bottom(brand);
    return html;
}

// The label is written raw, since every caller passes a literal; only the value is escaped.
std::string fact(std::string_view label, const std::string& text) {
    return "<p>" + std::string(label) + "：" + html_escape(text) + "</p>\n";
}

std::string report_paragraph(std::string_view code, const Brand& brand) {
    // The link is escaped again for the href attribute, because a brand's report address may hold
    // & or quotes that percent-encoding the code leaves alone.
    return "<p><a class=\"report\" href=\"" + html_escape(report_link(code, brand)) +
           "\">举报假冒</a></p>\n";
}

// The zone's name as a buyer reads it: 北京时间, or the offset then.
std::string zone_words(const platform::TimeZone& zone, std::int32_t offset) {
    if (zone.name() == "Asia/Shanghai") return "北京时间";
    // Works in whole minutes of the absolute offset: -19800 seconds gives 330 minutes, shown as
    // "UTC-05:30"; 28800 gives "UTC+08:00". The hour is kept to two digits by % 100 so the text
    // fits its buffer.
    const std::int32_t minutes = (offset < 0 ? -offset : offset) / 60;
    char text[16];
    std::snprintf(text, sizeof text, "UTC%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60 % 100,
                  minutes % 60);
    return text;
}

}  // namespace

std::string page_head(std::string_view title, std::string_view style) {
    return R"html(<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>)html" + html_escape(title) + "</title>\n<style>\n" + std::string(style) + "</style>\n</head>\n";
}

// Covers both quote characters, so the result can sit in single- or double-quoted attributes; it
// works byte by byte and leaves UTF-8 bytes, all 0x80 or above, untouched.
std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string readable_time(std::string_view iso, const platform::TimeZone& zone) {
    const auto utc = platform::utc_seconds_of_iso(iso);
    // A time that cannot be parsed is shown as it stands rather than dropped.
    if (!utc) return std::string(iso);
    // The offset is taken at that instant, so the zone words match the shown clock even across a
    // daylight-saving change.
    const std::int32_t offset = zone.offset_at(*utc);
    const platform::ClockReading t = zone.clock_at(*utc);
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return std::to_string(t.year) + "年" + std::to_string(t.month) + "月" + std::to_string(t.day) +
           "日 " + clock + " " + zone_words(zone, offset);
}

std::string readable_date(std::string_view date) {
    // Pinning the date to midnight UTC lets the ISO parser check it; only exactly ten characters
    // that parse are reformatted, anything else comes back unchanged.
    const auto utc = platform::utc_seconds_of_iso(std::string(date) + "T00:00:00Z");
    if (date.size() != 10 || !utc) return std::string(date);
    const platform::ClockReading t = platform::TimeZone().clock_at(*utc);
    return std::to_string(t.year) + "年" + std::to_string(t.month) + "月" + std::to_string(t.day) + "日";
}

std::string report_link(std::string_view code, const Brand& brand) {
    constexpr std::string_view placeholder = "{code}";
    // With no brand address the service's own form is used, the code percent-encoded as a query
    // value.
    if (brand.report_url.empty()) return "/report?code=" + percent_encoded(code);
    std::string out;
    std::size_t from = 0;
    // Each "{code}" is replaced in turn: the text before it is copied, then the encoded code, and
    // the search resumes past the placeholder; the text after the last one is appended at the end.
    // "/r?c={code}" gives "/r?c=" plus the encoded code, and an address with no placeholder is
    // returned as is.
    for (std::size_t at; (at = brand.report_url.find(placeholder, from)) != std::string::npos;
         from = at + placeholder.size()) {
        out.append(brand.report_url, from, at - from);
        append_percent_encoded(out, code);
    }
    out.append(brand.report_url, from);
    return out;
}

std::string form_page(const Brand& brand) {
    return top(brand) + bottom(brand);
}

std::string result_page(std::string_view code, const registry::CheckResult& result,
                        const Brand& brand, const BatchShown& batch) {
    using Status = registry::CheckResult::Status;
    Extras extras;
    // An unknown code has no batch, so product and date are shown only for codes the register
    // knows.
    if (result.status != Status::Unknown) {
        if (!batch.product.empty()) extras.facts += fact("产品名称", batch.product);
        if (!batch.made_on.empty()) extras.facts += fact("生产日期", readable_date(batch.made_on));
    }
    // The repeated page names the first check in its line already.
    const bool first = result.status == Status::Genuine && result.checks <= 1;
    // The first-check time is a fact on the first genuine check (labelled the check time) and on
    // non-genuine results; a repeated genuine check names it in its message instead. For example,
    // a genuine code at checks 3 gets the "again" page saying 3 checks, no time fact, and a report
    // link.
    if (!result.first_checked_at.empty() && (first || result.status != Status::Genuine)) {
        extras.facts += fact(first ? "查询时间" : "首次查询时间",
                             readable_time(result.first_checked_at, brand.zone));
    }
    // Every result but a first genuine check offers the report link.
    if (!first) extras.report = report_paragraph(code, brand);
    switch (result.status) {
        case Status::Genuine:
            if (first) return page("genuine", "正品", "正品：此防伪码为首次查询。", code, brand, extras);
            return page("again", "请注意：重复查询",
                        "此防伪码已被查询 " + std::to_string(result.checks) +
                            " 次，首次查询时间：" +
                            html_escape(readable_time(result.first_checked_at, brand.zone)) +
                            "。如非您本人查询，谨防假冒。",
                        code, brand, extras);
        // Unknown, and any status not listed here, falls through to the not-found page below.
        case Status::Unknown:
            break;
        case Status::Suspended:
            return page("bad", "已暂停",
                        "此防伪码所属的批次已被暂停，目前无法确认真伪。请联系商家核实。", code,
                        brand, extras);
        case Status::Recalled:
            return page("bad", "已召回",
                        "此防伪码所属的批次已被召回，请勿使用该产品，并联系商家。", code, brand,
                        extras);
    }
    return page("bad", "查无此码", "查无此码，谨防假冒。", code, brand, extras);
}

std::string invalid_page(std::string_view code, const Brand& brand) {
    return page("bad", "防伪码有误", "防伪码有误，请核对后重新输入。", code, brand);
}

std::string refused_page(CodeRefusal refusal, const Brand& brand) {
    // The default wording stays for CodeRefusal::None; the code itself is never echoed, since the
    // request could not carry it.
    std::string why = "无法识别";
    switch (refusal) {
        case CodeRefusal::TooLong: why = "超过256字节"; break;
        case CodeRefusal::HasNul: why = "含有空字符"; break;
        case CodeRefusal::NotUtf8: why = "不是有效的UTF-8文字"; break;
        case CodeRefusal::None: break;
    }
    return page("bad", "无法查询", "所输入的防伪码" + why + "，请核对后重新输入。", {}, brand);
}

// The wait shown is the caller's whole seconds.
std::string limited_page(int retry_after_seconds, const Brand& brand) {
    return page("bad", "查询过于频繁",
                "查询过于频繁，请 " + std::to_string(retry_after_seconds) + " 秒后再试。", {},
                brand);
}

std::string unavailable_page(const Brand& brand) {
    return page("bad", "暂时无法查询", "查询服务暂时不可用，请稍后再试。", {}, brand);
}

std::string not_found_page(const Brand& brand) {
    return page("bad", "页面不存在", "此页面不存在。请在下方输入防伪码查询。", {}, brand);
}

}  // namespace marvanel::serve
