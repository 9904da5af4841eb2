// SPDX-License-Identifier: MIT
#include "serve/pages.h"

#include <string>

namespace marvanel::serve {

namespace {

// Inline style only: no outside assets, readable from a 320 px phone up.
constexpr std::string_view head = R"html(<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>防伪码查询</title>
<style>
body{margin:0;background:#f4f5f7;color:#1d1d1f;font-family:"WenQuanYi Micro Hei","Noto Sans CJK SC","PingFang SC","Microsoft YaHei",sans-serif;font-size:18px;line-height:1.6}
main{max-width:32em;margin:0 auto;padding:1em}
h1{font-size:1.4em;margin:.4em 0 .8em}
.result{background:#fff;border-left:.4em solid #888;border-radius:.3em;padding:.6em 1em;margin-bottom:1.2em;overflow-wrap:anywhere}
.result h2{font-size:1.3em;margin:.2em 0}
.result p{margin:.4em 0}
.genuine{border-color:#1a7f37}.genuine h2{color:#1a7f37}
.again{border-color:#b35900}.again h2{color:#b35900}
.bad{border-color:#c62828}.bad h2{color:#c62828}
.code{color:#555;font-size:.9em}
form{display:flex;flex-wrap:wrap;gap:.5em;align-items:center}
label{width:100%}
input{flex:1 1 12em;min-width:0;font-size:1em;padding:.5em;border:1px solid #999;border-radius:.3em}
button{font-size:1em;padding:.5em 1.2em;border:0;border-radius:.3em;background:#1d5fbf;color:#fff}
</style>
</head>
<body>
<main>
<h1>防伪码查询</h1>
)html";

constexpr std::string_view form = R"html(<form method="get" action="/check">
<label for="code">请输入产品标签上的防伪码：</label>
<input id="code" name="code" type="text" autocomplete="off" autocapitalize="off" spellcheck="false" required>
<button type="submit">查询</button>
</form>
)html";

constexpr std::string_view tail = "</main>\n</body>\n</html>\n";

std::string page(std::string_view kind, std::string_view title, const std::string& message,
                 std::string_view code) {
    std::string html(head);
    html += "<section class=\"result ";
    html += kind;
    html += "\">\n<h2>";
    html += title;
    html += "</h2>\n<p>";
    html += message;
    html += "</p>\n";
    if (!code.empty()) {
        html += "<p class=\"code\">防伪码：<span>" + html_escape(code) + "</span></p>\n";
    }
    html += "</section>\n";
    html += form;
    html += tail;
    return html;
}

}  // namespace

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

std::string readable_time(std::string_view iso) {
    // YYYY-MM-DDTHH:MM:SS followed by the offset.
    const auto digits = [&](std::size_t at, std::size_t count) {
        if (at + count > iso.size()) return false;
        for (std::size_t k = at; k < at + count; ++k) {
            if (iso[k] < '0' || iso[k] > '9') return false;
        }
        return true;
    };
    if (iso.size() < 19 || !digits(0, 4) || iso[4] != '-' || !digits(5, 2) || iso[7] != '-' ||
        !digits(8, 2) || iso[10] != 'T' || !digits(11, 2) || iso[13] != ':' || !digits(14, 2) ||
        iso[16] != ':' || !digits(17, 2)) {
        return std::string(iso);
    }
    const auto number = [&](std::size_t at, std::size_t count) {
        return std::to_string(std::stoi(std::string(iso.substr(at, count))));
    };
    return std::string(iso.substr(0, 4)) + "年" + number(5, 2) + "月" + number(8, 2) + "日 " +
           std::string(iso.substr(11, 8));
}

std::string form_page() {
    std::string html(head);
    html += form;
    html += tail;
    return html;
}

std::string result_page(std::string_view code, const registry::CheckResult& result) {
    using Status = registry::CheckResult::Status;
    switch (result.status) {
        case Status::Genuine:
            if (result.checks <= 1) {
                return page("genuine", "正品", "正品：此防伪码为首次查询。", code);
            }
            return page("again", "请注意：重复查询",
                        "此防伪码已被查询 " + std::to_string(result.checks) +
                            " 次，首次查询时间：" +
                            html_escape(readable_time(result.first_checked_at)) +
                            "。如非您本人查询，谨防假冒。",
                        code);
        case Status::Unknown:
            return page("bad", "查无此码", "查无此码，谨防假冒。", code);
        case Status::Suspended:
            return page("bad", "已暂停",
                        "此防伪码所属的批次已被暂停，目前无法确认真伪。请联系商家核实。", code);
        case Status::Recalled:
            return page("bad", "已召回",
                        "此防伪码所属的批次已被召回，请勿使用该产品，并联系商家。", code);
    }
    return page("bad", "查无此码", "查无此码，谨防假冒。", code);
}

std::string invalid_page(std::string_view code) {
    return page("bad", "防伪码有误", "此防伪码格式有误，请核对标签后重新输入。", code);
}

std::string refused_page(CodeRefusal refusal) {
    std::string why = "无法识别";
    switch (refusal) {
        case CodeRefusal::TooLong: why = "超过256字节"; break;
        case CodeRefusal::HasNul: why = "含有空字符"; break;
        case CodeRefusal::NotUtf8: why = "不是有效的UTF-8文字"; break;
        case CodeRefusal::None: break;
    }
    return page("bad", "无法查询", "所输入的防伪码" + why + "，请核对后重新输入。", {});
}

std::string limited_page(int retry_after_seconds) {
    return page("bad", "查询过于频繁",
                "查询过于频繁，请 " + std::to_string(retry_after_seconds) + " 秒后再试。", {});
}

std::string unavailable_page() {
    return page("bad", "暂时无法查询", "查询服务暂时不可用，请稍后再试。", {});
}

std::string not_found_page() {
    return page("bad", "页面不存在", "此页面不存在。请在下方输入防伪码查询。", {});
}

}  // namespace marvanel::serve
