// SPDX-License-Identifier: MIT
#include "generation/check_url.h"

#include <algorithm>
#include <string>

#include "platform/gbk_encoding.h"

namespace marvanel {
namespace {

constexpr std::string_view placeholder = "{code}";

// The prefix must already be lowercase, because only the text's characters are folded.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char lower, char c) {
               return std::tolower(static_cast<unsigned char>(c)) == lower;
           });
}

std::size_t count_of(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    // Counts matches that do not overlap, because each search resumes past the previous match.
    for (std::size_t at = text.find(part); at != std::string_view::npos;
         at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// The host of an authority: without user, password and port; an IPv6 address in brackets.
std::string_view host_of(std::string_view authority) {
    // Everything up to the last @ is user information and is dropped.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    // An opening bracket with no closing one gives npos + 1, which wraps to 0, so the host is
    // empty and the template is refused for a missing host.
    if (authority.starts_with('[')) return authority.substr(0, authority.find(']') + 1);
    return authority.substr(0, authority.find(':'));
}

// What is wrong with the template, in words; empty when nothing is.
std::string problem_of(std::string_view url) {
    // Only bytes up to the space and DEL are refused; GBK bytes, which are 0x80 and above, pass.
    if (std::any_of(url.begin(), url.end(),
                    [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7F; })) {
        return "网址中不能有空格或控制字符";
    }
    std::size_t scheme = 0;
    if (starts_with_nocase(url, "https://")) scheme = 8;
    // At most one of the two prefixes can match, since the fifth character is s in one and : in
    // the other.
    if (starts_with_nocase(url, "http://")) scheme = 7;
    if (scheme == 0) return "须以 http:// 或 https:// 开头";
    const std::size_t end = std::min(url.find_first_of("/?#", scheme), url.size());
    if (host_of(url.substr(scheme, end - scheme)).empty()) return "缺少主机名";
    const std::size_t codes = count_of(url, placeholder);
    if (codes == 0) return "须含一处 {code}（小写），代表每个防伪码";
    if (codes > 1) return "只能含一处 {code}";
    if (url.find(placeholder) < end) return "{code} 须在主机名之后";
    return {};
}

}  // namespace

std::optional<Text> check_url_refused(std::string_view url_template) {
    if (url_template.empty()) return std::nullopt;
    const std::string problem = problem_of(url_template);
    if (problem.empty()) return std::nullopt;
    // The template is already GBK and is appended as it stands; only the UTF-8 wording around it
    // is converted.
    return platform::utf8_to_gbk("查询网址 [Register] CheckUrl=") + Text(url_template) +
           platform::utf8_to_gbk(" 无法使用：" + problem);
}

}  // namespace marvanel
