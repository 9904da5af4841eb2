// SPDX-License-Identifier: MIT
#include "serve/report_pages.h"

#include "serve/pages.h"

namespace marvanel::serve {

namespace {

// Inline style only, as the check pages: no outside assets, readable from a 320 px phone up.
constexpr std::string_view style = R"html(body{margin:0;background:#f4f5f7;color:#1d1d1f;font-family:"WenQuanYi Micro Hei","Noto Sans CJK SC","PingFang SC","Microsoft YaHei",sans-serif;font-size:18px;line-height:1.6}
main{max-width:32em;margin:0 auto;padding:1em}
h1{font-size:1.4em;margin:.4em 0 .6em}
.result{background:#fff;border-left:.4em solid #888;border-radius:.3em;padding:.6em 1em;margin-bottom:1.2em;overflow-wrap:anywhere}
.result h2{font-size:1.3em;margin:.2em 0}
.result p{margin:.4em 0}
.done{border-color:#1a7f37}.done h2{color:#1a7f37}
.bad{border-color:#c62828}.bad h2{color:#c62828}
form{display:flex;flex-direction:column;gap:.3em}
label{font-weight:bold;margin-top:.5em}
.hint{font-weight:normal;color:#555;font-size:.9em}
input,textarea{font:inherit;width:100%;box-sizing:border-box;padding:.5em;border:1px solid #999;border-radius:.3em;background:#fff;color:#1d1d1f}
textarea{min-height:8em;resize:vertical}
[aria-invalid=true]{border:2px solid #c62828}
.fault{margin:0;color:#c62828}
button{font-size:1em;margin-top:1em;padding:.6em 1.2em;border:0;border-radius:.3em;background:#1d5fbf;color:#fff}
a{color:#1d5fbf}
)html";

// Opens the body and main, which tail closes.
constexpr std::string_view body_start = R"html(<body>
<main>
<h1>举报假冒</h1>
)html";

// Every page ends with a link back to the code check at "/".
constexpr std::string_view tail = "<p><a href=\"/\">返回防伪码查询</a></p>\n</main>\n</body>\n</html>\n";

struct FieldView {
    ReportField field;
    std::string_view label;
    std::string_view hint;  // after the label, in lighter words
};

// The form's fields in order, with the labels buyers read.
constexpr FieldView fields[] = {
    {ReportField::Code, "防伪码", ""},
    {ReportField::Place, "购买地点或店铺", ""},
    {ReportField::City, "城市", ""},
    {ReportField::Contact, "联系方式", "（选填，便于我们与您联系）"},
    {ReportField::Note, "说明", "（最多500字）"},
};

// A linear search of the five field views; a field that is not among them gets an empty label.
std::string_view label_of(ReportField field) {
    for (const FieldView& view : fields) {
        if (view.field == field) return view.label;
    }
    return "";
}

const std::string& value_of(const ReportInput& values, ReportField field) {
    // Note is handled after the switch, so any value the switch does not return for yields the
    // note.
    switch (field) {
        case ReportField::Code: return values.code;
        case ReportField::Place: return values.place;
        case ReportField::City: return values.city;
        case ReportField::Contact: return values.contact;
        case ReportField::Note: break;
    }
    return values.note;
}

// A field at fault says why right under its label, since the focus scrolls the page to it.
std::string field_html(const FieldView& view, const ReportInput& values,
                       std::optional<ReportField> at_fault, std::string_view message) {
    // The key serves as id, name and label target, so clicking the label focuses the field and the
    // posted names are the ones post_form reads.
    const std::string key(field_key(view.field));
    std::string html = "<label for=\"" + key + "\">" + std::string(view.label);
    if (!view.hint.empty()) html += "<span class=\"hint\">" + std::string(view.hint) + "</span>";
    html += "</label>\n";
    std::string attributes = "id=\"" + key + "\" name=\"" + key + "\"";
    // required follows tidy_report, where every field but the contact is needed.
    if (view.field != ReportField::Contact) attributes += " required";
    // The code's limit is in bytes, which a browser's maxlength does not count, so the code gets
    // none and is checked only on the server.
    if (view.field != ReportField::Code) {
        attributes += " maxlength=\"" + std::to_string(max_length(view.field)) + "\"";
    }
    // An empty at_fault matches no field; at most one field is marked, so the id "fault" stays
    // unique.
    if (at_fault == view.field) {
        html += "<p class=\"fault\" id=\"fault\">" + html_escape(message) + "</p>\n";
        attributes += " aria-invalid=\"true\" aria-describedby=\"fault\" autofocus";
    }
    // The value is escaped because it is text the buyer sent, written back into the page.
    const std::string value = html_escape(value_of(values, view.field));
    if (view.field == ReportField::Note) {
        // A textarea holds its value as content, not as a value attribute.
        return html + "<textarea " + attributes + " rows=\"6\">" + value + "</textarea>\n";
    }
    if (view.field == ReportField::Code) {
        // The code gets no autofill, capitalization or spell check, which would alter what was
        // typed.
        attributes += " autocomplete=\"off\" autocapitalize=\"off\" spellcheck=\"false\"";
    }
    return html + "<input " + attributes + " type=\"text\" value=\"" + value + "\">\n";
}

// Nothing is escaped here; each caller escapes any text that did not come from the code.
std::string message_box(std::string_view kind, std::string_view title, std::string_view message) {
    return "<section class=\"result " + std::string(kind) + "\">\n<h2>" + std::string(title) +
           "</h2>\n<p>" + std::string(message) + "</p>\n</section>\n";
}

}  // namespace

std::string report_form_page(const ReportInput& values, std::string_view token,
                             std::string_view message, std::optional<ReportField> at_fault) {
    // The same message goes both in the box at the top and under the field at fault.
    std::string html = page_head("举报假冒", style) + std::string(body_start);
    if (!message.empty()) html += message_box("bad", "未能提交", html_escape(message));
    html += "<p>如您怀疑买到了假冒产品，请告诉我们在哪里买到的。</p>\n";
    html += "<form method=\"post\" action=\"/report\">\n";
    // The token is escaped because it is placed inside an attribute value.
    html += "<input type=\"hidden\" name=\"csrf\" value=\"" + html_escape(token) + "\">\n";
    // The fields are written in the order of the fields table, the same order tidy_report checks
    // them.
    for (const FieldView& view : fields) html += field_html(view, values, at_fault, message);
    html += "<button type=\"submit\">提交举报</button>\n</form>\n";
    html += tail;
    return html;
}

std::string report_fault_message(const ReportProblem& problem) {
    const std::string label(label_of(problem.field));
    switch (problem.fault) {
        case ReportFault::None: return "";
        case ReportFault::Missing: return "请填写" + label + "。";
        case ReportFault::TooLong:
            // The code's limit is in bytes, so no number is given; other fields state their limit
            // in characters, e.g. 500 for the note.
            return problem.field == ReportField::Code
                       ? label + "过长，请核对后重新输入。"
                       : label + "最多" + std::to_string(max_length(problem.field)) +
                             "个字，请删减后再提交。";
        case ReportFault::NotUtf8:
        // A body that is not text and a field that is not a string get the same message.
        case ReportFault::NotText: return label + "含有无法识别的文字，请重新输入。";
        case ReportFault::ControlCharacter: return label + "含有控制字符，请删去后再提交。";
    }
    return "";
}

std::string report_thanks_page(std::int64_t number) {
    std::string html = page_head("举报假冒", style) + std::string(body_start);
    // The number is digits only, so it is written in without escaping.
    html += message_box("done", "举报已收到",
                        "感谢您的举报！举报编号：" + std::to_string(number) +
                            "。我们将核实相关情况。");
    html += tail;
    return html;
}

std::string report_message_page(std::string_view title, std::string_view message) {
    std::string html = page_head("举报假冒", style) + std::string(body_start);
    // Both the title and the message are escaped before they go into the box.
    html += message_box("bad", html_escape(title), html_escape(message));
    html += tail;
    return html;
}

}  // namespace marvanel::serve
