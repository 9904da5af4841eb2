// SPDX-License-Identifier: MIT
#include "generation/status_texts.h"

#include <array>
#include <charconv>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/number_conversion.h"
#include "core/placeholders.h"
#include "platform/gbk_encoding.h"
#include "platform/os_error_words.h"

namespace marvanel {
namespace {

// One status text in both languages; %1 … %9 stand for the values filled in, which come
// as GBK. The Chinese column is UTF-8 here and GBK once picked.
struct Words {
    // Both columns number their placeholders the same way, so one argument list fits either
    // language.
    std::string_view chinese;
    std::string_view english;
};

constexpr Words started{"%1个防伪码生成中…………", "making %1 codes…"};
// The trailing space in finished and batch_then lets the batch or file text appended after them
// read as a new sentence; batch_end starts with a space instead because it closes the stopped
// text.
constexpr Words finished{"生成%1个防伪码，耗时：%2秒。 ", "made %1 codes in %2 s. "};
constexpr Words batch_then{"批次 %1。 ", "batch %1. "};
constexpr Words batch_end{" 批次 %1。", " batch %1."};
constexpr Words file_too_large{"文件 %1，未自动打开：%2", "file of %1, not opened: %2"};
constexpr Words desktop_cannot_open{"桌面无法打开：%1", "the desktop cannot open %1"};
constexpr Words file_is{"文件：%1", "file: %1"};
constexpr Words sheets_held{" 共 %1 个工作表。", " %1 sheets."};
constexpr Words workbook_to_stream{"Excel 表格只能写入文件，不能写到标准输出。",
                                   "an Excel workbook can only be written to a file, not to "
                                   "standard output."};
constexpr Words workbook_append{"Excel 表格不能追加到已有的文件：%1",
                                "an Excel workbook cannot be appended to a file that holds "
                                "something: %1"};
constexpr Words stopped{"未完成：已停止，%1 中有 %2 个防伪码，耗时：%3秒。",
                        "not finished: stopped, %1 holds %2 codes after %3 s."};
constexpr Words quantity_rule{"生成数量须为 1 到 2147483647 之间的整数。",
                              "the quantity must be a whole number from 1 to 2147483647."};
constexpr Words at_most{"此设置最多只能生成 %1 个不重复的防伪码",
                        "this layout can make at most %1 different codes"};
constexpr Words memory{"生成数量过大：检查重复需要 %1 内存，本机可用 %2。",
                       "too many codes: checking for repeats needs %1 of memory, %2 is free."};
constexpr Words disk{"磁盘空间不足：需要 %1，%2 可用 %3。",
                     "not enough disk space: %1 needed, %2 has %3 free."};
constexpr Words failed_folder{"生成失败：无法创建文件夹 %1（%2）",
                              "failed: cannot make the folder %1 (%2)"};
constexpr Words failed_open{"生成失败：无法打开 %1（%2）", "failed: cannot open %1 (%2)"};
constexpr Words failed_write{"生成失败：无法写入 %1（%2）", "failed: cannot write %1 (%2)"};
constexpr Words lines_kept{"，已写入 %1 个防伪码", ", %1 codes written"};
constexpr Words register_unusable{"防伪码登记册无法使用：%1", "the register cannot be used: %1"};
constexpr Words register_holds{"，登记册中已有 %1 个，尚余 %2 个",
                               ", the register holds %1 of them, %2 remain"};
constexpr Words register_taken{"此设置的防伪码已登记过：批次 %1 第 %2 行",
                               "this layout's codes are registered already: batch %1 line %2"};
constexpr Words sequence_used_up{"序列号已用尽：登记册中此前缀已发到 %1",
                                 "no sequence numbers left: the register has issued up to %1"};
constexpr Words register_failed{"生成失败：无法登记防伪码（%1），已生成 %2 个防伪码。",
                                "failed: cannot register the codes (%1), %2 codes made."};

// What each kind of register failure is called in Chinese; the English line keeps the
// register's own text, which says more.
constexpr struct {
    // Each kind appears once. A kind missing here keeps the generic words that
    // register_error_words starts from.
    registry::RegisterError::Kind kind;
    std::string_view words;
} register_kind_words[] = {
    {registry::RegisterError::Kind::Busy, "登记册正被其他程序占用，请稍后再试"},
    {registry::RegisterError::Kind::Absent, "找不到登记册"},
    {registry::RegisterError::Kind::Corrupt, "登记册文件已损坏或不是防伪码登记册"},
    {registry::RegisterError::Kind::Key, "登记册密钥文件缺失、无法读取或与登记册不符"},
    {registry::RegisterError::Kind::Io, "读写登记册时磁盘或网络出错"},
    {registry::RegisterError::Kind::Denied, "登记册拒绝登记：没有写入权限或已无未用的防伪码"},
    {registry::RegisterError::Kind::Version, "登记册由其他版本的程序建立"},
};

// Chinese words are converted from UTF-8 to GBK on each call; English words are copied without
// conversion.
Text pick(const Words& words, Language language) {
    return language == Language::Chinese ? platform::utf8_to_gbk(words.chinese)
                                         : Text(words.english);
}

// The picked words with %1 … %9 filled in.
Text say(const Words& words, Language language, std::initializer_list<std::string_view> args) {
    // Placeholders are filled after the words are converted, so the arguments must already be GBK;
    // they are not converted again.
    return fill_placeholders(pick(words, language), args);
}

// Decimal digits of a signed count, written by the shared append_number.
Text number(std::int64_t value) {
    Text out;
    append_number(out, value);
    return out;
}

// "850.0 MB" or "1.5 GB".
Text size_text(std::uint64_t bytes) {
    constexpr double mib = 1024.0 * 1024.0;
    // The switch to GB comes at exactly 1 GiB: 891289600 bytes gives "850.0 MB", and 1610612736
    // bytes gives "1.5 GB".
    const bool giga = bytes >= 1024 * 1024 * 1024ull;
    // Even the largest input, about 1.7e10 GB, needs only 13 characters with its one decimal.
    std::array<char, 32> digits{};
    // to_chars writes a point whatever the locale.
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(),
                                   static_cast<double>(bytes) / (giga ? mib * 1024 : mib),
                                   std::chars_format::fixed, 1)
                         .ptr;
    // Only the characters to_chars wrote are copied, and the unit follows after a space.
    return Text(digits.data(), end) + (giga ? " GB" : " MB");
}

// Chinese ignores the strerror text and looks the code up instead; English shows the strerror text
// as given.
Text os_reason(int code, std::string_view reason, Language language) {
    if (language == Language::Chinese) {
        return platform::utf8_to_gbk(platform::chinese_error_words(code));
    }
    return Text(reason);
}

// Where a register's text names its location: "register LOCATION: …".
std::string_view register_location(std::string_view what) {
    // "register key " is tried first because "register " is its prefix; in the other order, "key"
    // would be taken as part of the location.
    for (std::string_view lead : {"register key ", "register "}) {
        if (!what.starts_with(lead)) continue;
        const std::string_view rest = what.substr(lead.size());
        // When no ": " follows the lead, find gives npos and the whole remainder becomes the
        // location.
        return rest.substr(0, rest.find(": "));
    }
    // An empty view tells register_error_words to add no location.
    return {};
}

}  // namespace

Text run_started_text(std::string_view quantity_text, Language language) {
    return say(started, language, {quantity_text});
}

Text run_finished_text(std::string_view quantity_text, std::int64_t seconds,
                       FileHandOff hand_off, std::string_view path, std::uint64_t size,
                       std::int64_t batch, Language language) {
    // The quantity is echoed as its text, not reformatted.
    Text out = say(finished, language, {quantity_text, number(seconds)});
    // A batch of 0 means nothing was registered, so the batch sentence is left out.
    if (batch > 0) out += say(batch_then, language, {number(batch)});
    // Opened and any unlisted hand-off end with the plain file sentence; the other two replace it.
    switch (hand_off) {
        case FileHandOff::TooLarge:
            return out + say(file_too_large, language, {size_text(size), path});
        case FileHandOff::OpenFailed:
            return out + say(desktop_cannot_open, language, {path});
        case FileHandOff::Opened:
            break;
    }
    return out + say(file_is, language, {path});
}

Text run_stopped_text(std::int64_t lines, std::int64_t seconds, std::string_view path,
                      std::int64_t batch, Language language) {
    Text out = say(stopped, language, {path, number(lines), number(seconds)});
    // Unlike the finished text, here the batch goes after the counts, led by batch_end's space.
    if (batch > 0) out += say(batch_end, language, {number(batch)});
    return out;
}

Text sheets_text(int sheets, Language language) {
    return say(sheets_held, language, {number(sheets)});
}

Text workbook_refused_text(std::string_view path, Language language) {
    // "-" names standard output, whose text has no placeholder and is only picked.
    if (path == "-") return pick(workbook_to_stream, language);
    return say(workbook_append, language, {path});
}

Text desktop_open_failed_text(std::string_view path, Language language) {
    return say(desktop_cannot_open, language, {path});
}

Text quantity_refused_text(Language language) { return pick(quantity_rule, language); }

Text code_space_refused_text(std::uint64_t most, Language language) {
    // std::to_string keeps the full unsigned range, which number's int64 parameter would not.
    return say(at_most, language, {std::to_string(most)});
}

Text memory_refused_text(std::uint64_t needed, std::uint64_t available_bytes,
                         Language language) {
    return say(memory, language, {size_text(needed), size_text(available_bytes)});
}

Text disk_refused_text(std::uint64_t needed, std::uint64_t available_bytes,
                       std::string_view folder, Language language) {
    // The folder fills %2 between the two sizes, matching the order in both columns.
    return say(disk, language, {size_text(needed), folder, size_text(available_bytes)});
}

Text run_failed_text(FailedStep step, std::string_view path, int code, std::string_view reason,
                     Language language) {
    // Any step other than CreateFolder or OpenFile takes the write text.
    const Words& words = step == FailedStep::CreateFolder ? failed_folder
                         : step == FailedStep::OpenFile   ? failed_open
                                                          : failed_write;
    return say(words, language, {path, os_reason(code, reason, language)});
}

Text lines_kept_text(std::int64_t lines, Language language) {
    return say(lines_kept, language, {number(lines)});
}

std::string register_error_words(const registry::RegisterError& error, Language language) {
    // English returns the register's own text unchanged, with its location and detail.
    if (language != Language::Chinese) return error.what();
    // These are the words for a kind the table lacks. The loop below overwrites them on a match,
    // and since each kind is listed once, at most one entry matches.
    std::string words = "登记册出错";
    for (const auto& known : register_kind_words) {
        if (known.kind == error.kind()) words = known.words;
    }
    // The location is cut from what() even in Chinese, so the Chinese text keeps the place but
    // drops the English detail after ": ".
    const std::string_view where = register_location(error.what());
    if (where.empty()) return words;
    // The location follows a Chinese comma, and the result is still UTF-8, like the words.
    return words + "，" + std::string(where);
}

Text register_refused_text(const registry::RegisterError& error, Language language) {
    // register_error_words gives UTF-8, so its result is converted to GBK before it fills a
    // placeholder.
    return say(register_unusable, language,
               {platform::utf8_to_gbk(register_error_words(error, language))});
}

Text register_space_refused_text(std::uint64_t most, std::uint64_t registered,
                                 Language language) {
    // Clamped so that a register holding more than most does not wrap the unsigned subtraction:
    // with most 100, registered 120 gives 0 remaining and registered 60 gives 40.
    const std::uint64_t remain = registered < most ? most - registered : 0;
    // The register sentence starts with a comma, so it continues the code-space sentence instead
    // of standing alone.
    return code_space_refused_text(most, language) +
           say(register_holds, language, {std::to_string(registered), std::to_string(remain)});
}

Text register_taken_text(std::int64_t batch, std::int64_t line, Language language) {
    return say(register_taken, language, {number(batch), number(line)});
}

Text sequence_used_up_text(std::int64_t last, Language language) {
    return say(sequence_used_up, language, {number(last)});
}

Text register_failed_text(const registry::RegisterError& error, std::int64_t lines,
                          Language language) {
    // As in register_refused_text, the UTF-8 reason is converted to GBK; lines fills %2.
    return say(register_failed, language,
               {platform::utf8_to_gbk(register_error_words(error, language)), number(lines)});
}

}  // namespace marvanel
