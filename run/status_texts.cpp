// SPDX-License-Identifier: MIT
#include "run/status_texts.h"

#include <array>
#include <charconv>
#include <string>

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
constexpr std::string_view failed = "\xC9\xFA\xB3\xC9\xCA\xA7\xB0\xDC\xA3\xBA";  // 生成失败：
constexpr std::string_view cannot_create_folder =
    "\xCE\xDE\xB7\xA8\xB4\xB4\xBD\xA8\xCE\xC4\xBC\xFE\xBC\xD0";  // 无法创建文件夹
constexpr std::string_view cannot_open = "\xCE\xDE\xB7\xA8\xB4\xF2\xBF\xAA";   // 无法打开
constexpr std::string_view cannot_write = "\xCE\xDE\xB7\xA8\xD0\xB4\xC8\xEB";  // 无法写入
// 未完成：已停止，… 中有 … 个防伪码，耗时：…秒。
constexpr std::string_view incomplete =
    "\xCE\xB4\xCD\xEA\xB3\xC9\xA3\xBA\xD2\xD1\xCD\xA3\xD6\xB9\xA3\xAC";
constexpr std::string_view holds = " \xD6\xD0\xD3\xD0 ";
constexpr std::string_view stopped_codes_took =
    " \xB8\xF6\xB7\xC0\xCE\xB1\xC2\xEB\xA3\xAC\xBA\xC4\xCA\xB1\xA3\xBA";
// 文件 … MB，未自动打开：…
constexpr std::string_view file_of = "\xCE\xC4\xBC\xFE ";
constexpr std::string_view not_opened = "\xA3\xAC\xCE\xB4\xD7\xD4\xB6\xAF\xB4\xF2\xBF\xAA\xA3\xBA";
// 桌面无法打开：…
constexpr std::string_view desktop_cannot_open =
    "\xD7\xC0\xC3\xE6\xCE\xDE\xB7\xA8\xB4\xF2\xBF\xAA\xA3\xBA";
constexpr std::string_view file_is = "\xCE\xC4\xBC\xFE\xA3\xBA";  // 文件：
// 生成数量须为 1 到 2147483647 之间的整数。
constexpr std::string_view quantity_rule =
    "\xC9\xFA\xB3\xC9\xCA\xFD\xC1\xBF\xD0\xEB\xCE\xAA 1 \xB5\xBD 2147483647 "
    "\xD6\xAE\xBC\xE4\xB5\xC4\xD5\xFB\xCA\xFD\xA1\xA3";
// 此设置最多只能生成 … 个不重复的防伪码
constexpr std::string_view at_most =
    "\xB4\xCB\xC9\xE8\xD6\xC3\xD7\xEE\xB6\xE0\xD6\xBB\xC4\xDC\xC9\xFA\xB3\xC9 ";
constexpr std::string_view distinct_codes =
    " \xB8\xF6\xB2\xBB\xD6\xD8\xB8\xB4\xB5\xC4\xB7\xC0\xCE\xB1\xC2\xEB";
// 生成数量过大：检查重复需要 … 内存，本机可用 …。
constexpr std::string_view memory_needed =
    "\xC9\xFA\xB3\xC9\xCA\xFD\xC1\xBF\xB9\xFD\xB4\xF3\xA3\xBA\xBC\xEC\xB2\xE9\xD6\xD8\xB8\xB4"
    "\xD0\xE8\xD2\xAA ";
constexpr std::string_view memory_available =
    " \xC4\xDA\xB4\xE6\xA3\xAC\xB1\xBE\xBB\xFA\xBF\xC9\xD3\xC3 ";
constexpr std::string_view full_stop = "\xA1\xA3";  // 。
// 磁盘空间不足：需要 …，… 可用 …。
constexpr std::string_view disk_needed =
    "\xB4\xC5\xC5\xCC\xBF\xD5\xBC\xE4\xB2\xBB\xD7\xE3\xA3\xBA\xD0\xE8\xD2\xAA ";
constexpr std::string_view comma = "\xA3\xAC";                // ，
constexpr std::string_view available = " \xBF\xC9\xD3\xC3 ";  // 可用

constexpr std::string_view batch_is = "\xC5\xFA\xB4\xCE ";       // 批次

// 防伪码登记册无法使用：
constexpr std::string_view register_unusable =
    "\xB7\xC0\xCE\xB1\xC2\xEB\xB5\xC7\xBC\xC7\xB2\xE1\xCE\xDE\xB7\xA8\xCA\xB9\xD3\xC3\xA3\xBA";
// ，登记册中已有 … 个，尚余 … 个
constexpr std::string_view register_holds = "\xA3\xAC\xB5\xC7\xBC\xC7\xB2\xE1\xD6\xD0\xD2\xD1\xD3\xD0 ";
constexpr std::string_view codes_remain = " \xB8\xF6\xA3\xAC\xC9\xD0\xD3\xE0 ";
constexpr std::string_view pieces = " \xB8\xF6";  // 个
// 无法登记防伪码
constexpr std::string_view cannot_register =
    "\xCE\xDE\xB7\xA8\xB5\xC7\xBC\xC7\xB7\xC0\xCE\xB1\xC2\xEB ";
// ，已生成 … 个防伪码。
constexpr std::string_view comma_made = "\xA3\xAC\xD2\xD1\xC9\xFA\xB3\xC9 ";
constexpr std::string_view codes_end = " \xB8\xF6\xB7\xC0\xCE\xB1\xC2\xEB\xA1\xA3";

// 此设置的防伪码已登记过：批次 … 第 … 行
constexpr std::string_view already_registered =
    "\xB4\xCB\xC9\xE8\xD6\xC3\xB5\xC4\xB7\xC0\xCE\xB1\xC2\xEB\xD2\xD1\xB5\xC7\xBC\xC7\xB9\xFD"
    "\xA3\xBA\xC5\xFA\xB4\xCE ";
constexpr std::string_view line_number = " \xB5\xDA ";  // 第
constexpr std::string_view line_word = " \xD0\xD0";     // 行

// "批次 12。" and `then`, or nothing for a run that registers nothing.
void append_batch(Text& out, std::int64_t batch, std::string_view then = {}) {
    // A batch of 0 or below marks a run that registers nothing, so the batch part and `then` are
    // both left out. In run_finished_text this drops the second blank as well.
    if (batch <= 0) return;
    out += batch_is;
    append_number(out, batch);
    // With batch 12 and `then` " ", this appends batch_is, "12", full_stop and " ", in that order.
    out.append(full_stop).append(then);
}

// "850.0 MB" or "1.5 GB".
Text size_text(std::uint64_t bytes) {
    constexpr double mib = 1024.0 * 1024.0;
    // Below 1 GiB the size is shown in MiB, and from 1 GiB up in GiB, each with one decimal. For
    // example, 891289600 bytes gives "850.0 MB" and 1610612736 bytes gives "1.5 GB". Just under
    // the boundary, 1073741823 bytes rounds to "1024.0 MB".
    const bool giga = bytes >= 1024 * 1024 * 1024ull;
    // The buffer holds 32 characters. The largest std::uint64_t shown in GiB needs only about 13,
    // so to_chars never runs out of room.
    std::array<char, 32> digits{};
    // to_chars writes a point whatever the locale.
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(),
                                   static_cast<double>(bytes) / (giga ? mib * 1024 : mib),
                                   std::chars_format::fixed, 1)
                         .ptr;
    // The text runs from the buffer's start to the end pointer that to_chars returned, so no
    // terminator is needed.
    return Text(digits.data(), end) + (giga ? " GB" : " MB");
}

}  // namespace

Text run_started_text(std::string_view quantity_text) {
    return Text(quantity_text) + Text(in_progress);
}

// The text is assembled in this order: generated, quantity, codes_took, seconds, seconds_end, a
// blank, the optional batch part, the hand-off part and finally the path. `size` is read only in
// the TooLong case.
Text run_finished_text(std::string_view quantity_text, std::int64_t seconds,
                       FileHandOff hand_off, std::string_view path, std::uint64_t size,
                       std::int64_t batch) {
    Text out(generated);
    out += quantity_text;
    out += codes_took;
    append_number(out, seconds);
    out += seconds_end;
    // This blank always follows seconds_end. When there is a batch, append_batch adds a second
    // blank after its full stop.
    out += ' ';
    append_batch(out, batch, " ");
    switch (hand_off) {
        // TooLong gives the file's size through size_text, followed by not_opened and the path.
        case FileHandOff::TooLarge:
            out.append(file_of).append(size_text(size)).append(not_opened);
            break;
        // OpenFailed puts desktop_cannot_open directly before the path, and no size is shown.
        case FileHandOff::OpenFailed:
            out.append(desktop_cannot_open);
            break;
        case FileHandOff::Opened:
            out.append(file_is);
            break;
    }
    // The path is appended unchanged in every case, so it always ends the text.
    return out.append(path);
}

// The path comes first, between incomplete and holds. The line count and the seconds come after
// it.
Text run_stopped_text(std::int64_t lines, std::int64_t seconds, std::string_view path,
                      std::int64_t batch) {
    Text out(incomplete);
    out.append(path).append(holds);
    append_number(out, lines);
    out += stopped_codes_took;
    append_number(out, seconds);
    out.append(seconds_end);
    // The blank is added only when a batch part follows, so a run that registers nothing ends at
    // seconds_end with no trailing blank.
    if (batch > 0) out += ' ';
    append_batch(out, batch);
    return out;
}

// The count sits between a leading word and a trailing word, with blanks on both sides of the
// number.
Text sheets_text(int sheets) {
    Text out(" \xB9\xB2 ");  // 共
    append_number(out, sheets);
    return out.append(" \xB8\xF6\xB9\xA4\xD7\xF7\xB1\xED\xA1\xA3");  // 个工作表。
}

Text workbook_refused_text(std::string_view path) {
    // A path of exactly "-" gets the fixed standard-output refusal, which carries no path. Any
    // other path gets the append refusal with the path after it.
    if (path == "-") {
        // Excel 表格只能写入文件，不能写到标准输出。
        return Text("Excel \xB1\xED\xB8\xF1\xD6\xBB\xC4\xDC\xD0\xB4\xC8\xEB\xCE\xC4\xBC\xFE"
                    "\xA3\xAC\xB2\xBB\xC4\xDC\xD0\xB4\xB5\xBD\xB1\xEA\xD7\xBC\xCA\xE4\xB3\xF6"
                    "\xA1\xA3");
    }
    // Excel 表格不能追加到已有的文件：
    return Text("Excel \xB1\xED\xB8\xF1\xB2\xBB\xC4\xDC\xD7\xB7\xBC\xD3\xB5\xBD\xD2\xD1"
                "\xD3\xD0\xB5\xC4\xCE\xC4\xBC\xFE\xA3\xBA")
        .append(path);
}

Text desktop_open_failed_text(std::string_view path) {
    return Text(desktop_cannot_open).append(path);
}

Text quantity_refused_text() {
    return Text(quantity_rule);
}

// `most` is printed in decimal between at_most and distinct_codes. The same text also begins
// register_space_refused_text.
Text code_space_refused_text(std::uint64_t most) {
    Text out(at_most);
    out += std::to_string(most);
    return out.append(distinct_codes);
}

// Each size is scaled by size_text on its own, so one text can mix units. For example, 2 GiB
// needed against 900 MiB available reads "2.0 GB" and then "900.0 MB".
Text memory_refused_text(std::uint64_t needed, std::uint64_t available_bytes) {
    Text out(memory_needed);
    out.append(size_text(needed)).append(memory_available).append(size_text(available_bytes));
    return out.append(full_stop);
}

Text disk_refused_text(std::uint64_t needed, std::uint64_t available_bytes,
                       std::string_view folder) {
    // The order is needed size, comma, folder, available, then the available size and full_stop.
    Text out(disk_needed);
    out.append(size_text(needed)).append(comma).append(folder).append(available);
    return out.append(size_text(available_bytes)).append(full_stop);
}

Text run_failed_text(FailedStep step, std::string_view path, std::string_view reason) {
    // CreateFolder and OpenFile each get their own wording. Every other step, WriteFile included,
    // gets cannot_write.
    const std::string_view what = step == FailedStep::CreateFolder ? cannot_create_folder
                                  : step == FailedStep::OpenFile   ? cannot_open
                                                                   : cannot_write;
    Text out(failed);
    // The result reads failed, what failed, a blank, the path, then the reason in parentheses, for
    // example "… /out/codes.txt (No space left)".
    out.append(what).append(" ").append(path).append(" (").append(reason).append(")");
    return out;
}

Text lines_kept_text(std::int64_t lines) {
    // The text begins with the full-width comma, so it reads as a tail added to another status
    // text.
    Text out("\xA3\xAC\xD2\xD1\xD0\xB4\xC8\xEB ");  // ，已写入
    append_number(out, lines);
    return out.append(" \xB8\xF6\xB7\xC0\xCE\xB1\xC2\xEB");  // 个防伪码
}

Text register_refused_text(std::string_view reason) {
    return Text(register_unusable).append(reason);
}

// This reuses the code-space text and then adds how many codes the register holds and how many
// remain.
Text register_space_refused_text(std::uint64_t most, std::uint64_t registered) {
    Text out = code_space_refused_text(most);
    out.append(register_holds).append(std::to_string(registered)).append(codes_remain);
    // The remainder is clamped at 0, because unsigned subtraction would otherwise wrap. With most
    // 1000 and registered 1200, it shows 0 rather than a huge number.
    out += std::to_string(registered < most ? most - registered : 0);
    return out.append(pieces);
}

// The batch number goes after already_registered, and the line number goes between line_number and
// line_word.
Text register_taken_text(std::int64_t batch, std::int64_t line) {
    Text out(already_registered);
    append_number(out, batch);
    out += line_number;
    append_number(out, line);
    return out.append(line_word);
}

Text register_failed_text(std::string_view reason, std::int64_t lines) {
    Text out(failed);
    // The reason goes in parentheses after cannot_register. The lines already written come after
    // comma_made and end with codes_end.
    out.append(cannot_register).append("(").append(reason).append(")").append(comma_made);
    append_number(out, lines);
    return out.append(codes_end);
}

}  // namespace marvanel
