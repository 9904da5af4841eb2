// SPDX-License-Identifier: MIT
#include "serve/console_pages.h"

#include "serve/pages.h"

namespace marvanel::serve {

namespace {

// Inline style only: no outside assets; tables scroll sideways on a phone.
constexpr std::string_view style = R"html(body{margin:0;background:#f4f5f7;color:#1d1d1f;font-family:"WenQuanYi Micro Hei","Noto Sans CJK SC","PingFang SC","Microsoft YaHei",sans-serif;font-size:16px;line-height:1.5}
header{background:#23395d;color:#fff;padding:.5em 1em;display:flex;flex-wrap:wrap;gap:.3em 1em;align-items:center}
header strong{margin-right:.5em}
header a{color:#fff;text-decoration:none;padding:.2em .4em;border-radius:.2em}
header a.here{background:#fff;color:#23395d}
header form{margin-left:auto}
header button{background:transparent;color:#fff;border:1px solid #fff}
main{max-width:76em;margin:0 auto;padding:1em}
h1{font-size:1.35em;margin:.3em 0 .6em}
h2{font-size:1.1em;margin:1.2em 0 .4em}
.wide{overflow-x:auto;background:#fff;border-radius:.3em}
table{border-collapse:collapse;width:100%}
th,td{padding:.4em .6em;border-bottom:1px solid #ddd;text-align:left;white-space:nowrap}
th{background:#eef1f5}
td.n{text-align:right;font-variant-numeric:tabular-nums}
td.t{white-space:normal;word-break:keep-all;min-width:8em}
td form{display:inline}
button{font-size:.95em;padding:.35em .9em;border:0;border-radius:.3em;background:#1d5fbf;color:#fff;cursor:pointer}
button.warn{background:#c62828}
button.plain{background:#666}
.msg{background:#fff;border-left:.4em solid #c62828;padding:.5em 1em;margin:.5em 0 1em}
.note{color:#555}
.chart{width:100%;max-width:36em;background:#fff;display:block}
@media (max-width:40em){
thead{display:none}
table,tbody,tr,td{display:block}
tr{border-bottom:2px solid #ccd}
td{border:0;white-space:normal;text-align:left;padding:.2em .6em}
td.n{text-align:left}
td::before{content:attr(data-label) "：";color:#555}
}
.login{max-width:22em;margin:2em auto;background:#fff;padding:1em 1.5em;border-radius:.4em}
.login label{display:block;margin-top:.8em}
.login input{width:100%;box-sizing:border-box;font-size:1em;padding:.45em;border:1px solid #999;border-radius:.3em}
.login button{margin-top:1.2em;width:100%;font-size:1em;padding:.55em}
)html";

// Opens the body right after page_head's output. Each page then adds its own header and main.
constexpr std::string_view body_start = R"html(<body>
)html";

// Closes main, body and html, so every page must have opened a main element before appending it.
constexpr std::string_view tail = "</main>\n</body>\n</html>\n";

struct MenuItem {
    std::string_view path;
    std::string_view words;
};

// The links appear in this order in every signed-in page's header. console_page marks the entry
// whose path equals the frame's path.
constexpr MenuItem menu[] = {
    {"/admin/", "批次"},
    {"/admin/checks", "查询统计"},
    {"/admin/copies", "疑似复制"},
    {"/admin/guessing", "疑似猜码"},
    {"/admin/reports", "举报"},
};

// Every title gets the same suffix before page_head builds the head with the inline style, so the
// browser tab names the console as well as the page.
std::string start(std::string_view title) {
    return page_head(std::string(title) + " - 防伪码管理", style) + std::string(body_start);
}

// Both name and value are escaped, so a token or batch id holding a quote cannot end the attribute
// early.
std::string hidden(std::string_view name, std::string_view value) {
    return "<input type=\"hidden\" name=\"" + html_escape(name) + "\" value=\"" +
           html_escape(value) + "\">";
}

// Builds a one-button form that posts the batch, its wanted state and the form token to
// /admin/state. kind becomes the button's class, matched by the style's warn and plain rules; an
// empty kind leaves the default blue. kind and words go in unescaped, so they must be literals as
// in batches_body.
std::string state_button(std::string_view batch, std::string_view state, std::string_view words,
                         std::string_view kind, std::string_view csrf) {
    return "<form method=\"post\" action=\"/admin/state\">" + hidden("csrf", csrf) +
           hidden("batch", batch) + hidden("state", state) + "<button class=\"" +
           std::string(kind) + "\" type=\"submit\">" + std::string(words) + "</button></form> ";
}

}  // namespace

// The name is echoed back escaped, so a refused sign-in keeps what was typed. The password input
// has no value, so the password is never sent back.
std::string login_page(std::string_view csrf, std::string_view message, std::string_view name) {
    std::string html = start("登录");
    html += "<main>\n<form class=\"login\" method=\"post\" action=\"/admin/login\">\n<h1>防伪码管理 登录</h1>\n";
    // message is plain text, escaped here. Its paragraph appears only when it is not empty.
    if (!message.empty()) html += "<p class=\"msg\">" + html_escape(message) + "</p>\n";
    html += hidden("csrf", csrf);
    html += "\n<label for=\"name\">用户名</label>\n<input id=\"name\" name=\"name\" type=\"text\" "
            "autocomplete=\"username\" autocapitalize=\"off\" spellcheck=\"false\" required value=\"" +
            html_escape(name) + "\">\n";
    html += "<label for=\"password\">密码</label>\n<input id=\"password\" name=\"password\" "
            "type=\"password\" autocomplete=\"current-password\" required>\n";
    html += "<button type=\"submit\">登录</button>\n</form>\n";
    html += tail;
    return html;
}

// frame.path picks the highlighted menu entry. title and the account are escaped, but body goes in
// as it is and must already be HTML.
std::string console_page(const ConsoleFrame& frame, std::string_view title, const std::string& body) {
    std::string html = start(title);
    html += "<header>\n<strong>防伪码管理</strong>\n<nav>";
    for (const MenuItem& item : menu) {
        html += "<a href=\"" + std::string(item.path) + "\"";
        // aria-current marks for screen readers the same entry that the here class marks on
        // screen.
        if (item.path == frame.path) html += " class=\"here\" aria-current=\"page\"";
        html += ">" + std::string(item.words) + "</a> ";
    }
    // Sign-out is a posted form, not a link. It carries the frame's form token like every other
    // console form.
    html += "</nav>\n<form method=\"post\" action=\"/admin/logout\">" + hidden("csrf", frame.csrf) +
            "<button type=\"submit\">退出 " + html_escape(frame.account) + "</button></form>\n</header>\n";
    html += "<main>\n<h1>" + html_escape(title) + "</h1>\n";
    html += body;
    html += tail;
    return html;
}

// Takes no frame, so it draws no menu or sign-out button. back is escaped into the href.
std::string console_message_page(std::string_view title, std::string_view message,
                                 std::string_view back) {
    std::string html = start(title);
    html += "<main>\n<h1>" + html_escape(title) + "</h1>\n<p class=\"msg\">" + html_escape(message) +
            "</p>\n<p><a href=\"" + html_escape(back) + "\">返回</a></p>\n";
    html += tail;
    return html;
}

std::string batches_body(const Table& batches, const std::vector<registry::BatchState>& states,
                         std::string_view csrf, const platform::TimeZone& zone) {
    using registry::BatchState;
    std::string html = "<p class=\"note\">暂停或召回后，买家查询该批次的防伪码时立即看到“已暂停”或“已召回”。</p>\n";
    html += table_html(batches, zone, "操作", [&](std::size_t row) {
        // The first cell of each row is taken as the batch id that the buttons post.
        const std::string& batch = batches.rows[row][0];
        // states lines up with rows by index. A row past its end is treated as Active.
        const BatchState state = row < states.size() ? states[row] : BatchState::Active;
        std::string cell;
        // Traced per state: Active shows suspend and recall, Suspended shows resume and recall,
        // and Recalled shows resume only.
        if (state == BatchState::Active) cell += state_button(batch, "suspended", "暂停", "plain", csrf);
        if (state != BatchState::Active) cell += state_button(batch, "active", "恢复", "", csrf);
        // This recall button posts no confirm field, unlike the form from recall_confirm_body,
        // which adds confirm=yes.
        if (state != BatchState::Recalled) cell += state_button(batch, "recalled", "召回…", "warn", csrf);
        return cell;
    });
    html += "<p><a href=\"/admin/?format=csv\">下载 CSV</a></p>\n";
    return html;
}

// The batch number comes from an integer, so it is only digits. It goes into the text and the
// button unescaped.
std::string recall_confirm_body(std::int64_t batch, std::string_view csrf) {
    const std::string number = std::to_string(batch);
    std::string html = "<p class=\"msg\">确定召回批次 " + number +
                       " 吗？召回后，买家查询该批次的任何防伪码都会看到“已召回”，请勿使用该产品。"
                       "之后可以用“恢复”撤销。</p>\n";
    // Posts the same csrf, batch and state fields as the list's recall button, plus confirm=yes.
    html += "<form method=\"post\" action=\"/admin/state\">" + hidden("csrf", csrf) +
            hidden("batch", number) + hidden("state", "recalled") + hidden("confirm", "yes") +
            "<button class=\"warn\" type=\"submit\">确认召回批次 " + number + "</button></form>\n";
    html += "<p><a href=\"/admin/\">取消，返回批次列表</a></p>\n";
    return html;
}

std::string list_body(std::string_view intro, const Table& table, std::string_view csv_path,
                      const platform::TimeZone& zone) {
    std::string html = "<p class=\"note\">" + html_escape(intro) + "</p>\n";
    html += table_html(table, zone);
    // "?format=csv" is appended to csv_path as it stands, so csv_path must carry no query of its
    // own.
    html += "<p><a href=\"" + html_escape(csv_path) + "?format=csv\">下载 CSV</a></p>\n";
    return html;
}

}  // namespace marvanel::serve
