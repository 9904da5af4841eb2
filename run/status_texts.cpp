// SPDX-License-Identifier: MIT
#include "run/status_texts.h"

#include "core/number_conversion.h"

namespace marvanel {
namespace {

// GBK bytes; the UTF-8 form of each stands beside it.
constexpr std::string_view in_progress =
    "\xB8\xF6\xB7\xC0\xCE\xB1\xC2\xEB\xC9\xFA\xB3\xC9\xD6\xD0"
    "\xA1\xAD\xA1\xAD\xA1\xAD\xA1\xAD";                     // 个防伪码生成中…………
constexpr std::string_view generated = "\xC9\xFA\xB3\xC9";  // 生成
constexpr std::string_view codes_took =
    "\xB8\xF6\xB7\xC0\xCE\xB1\xC2\xEB,\xBA\xC4\xCA\xB1\xA3\xBA";  // 个防伪码,耗时：
constexpr std::string_view seconds_end = "\xC3\xEB\xA1\xA3";      // 秒。
// 防伪码已保存在程序目录的 data 文件夹中。
constexpr std::string_view contact =
    "\xB7\xC0\xCE\xB1\xC2\xEB\xD2\xD1\xB1\xA3\xB4\xE6\xD4\xDA\xB3\xCC\xD0\xF2\xC4\xBF\xC2\xBC"
    "\xB5\xC4 data \xCE\xC4\xBC\xFE\xBC\xD0\xD6\xD0\xA1\xA3";
constexpr std::string_view failed = "\xC9\xFA\xB3\xC9\xCA\xA7\xB0\xDC\xA3\xBA";  // 生成失败：
constexpr std::string_view cannot_create_folder =
    "\xCE\xDE\xB7\xA8\xB4\xB4\xBD\xA8\xCE\xC4\xBC\xFE\xBC\xD0";  // 无法创建文件夹
constexpr std::string_view cannot_open = "\xCE\xDE\xB7\xA8\xB4\xF2\xBF\xAA";   // 无法打开
constexpr std::string_view cannot_write = "\xCE\xDE\xB7\xA8\xD0\xB4\xC8\xEB";  // 无法写入

}  // namespace

Text run_started_text(std::string_view quantity_text) {
    return Text(quantity_text) + Text(in_progress);
}

Text run_finished_text(std::string_view quantity_text, std::int64_t seconds) {
    Text out(generated);
    out += quantity_text;
    out += codes_took;
    append_number(out, seconds);
    out += seconds_end;
    out += ' ';
    out += contact;
    return out;
}

Text run_failed_text(FailedStep step, std::string_view path, std::string_view reason) {
    const std::string_view what = step == FailedStep::CreateFolder ? cannot_create_folder
                                  : step == FailedStep::OpenFile   ? cannot_open
                                                                   : cannot_write;
    Text out(failed);
    out.append(what).append(" ").append(path).append(" (").append(reason).append(")");
    return out;
}

}  // namespace marvanel
