// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/text.h"
#include "registry/register.h"

namespace marvanel {

/// The language of the status texts: Chinese for the window, English for a command line
/// whose locale is not Chinese. Every text comes in both, from one table.
enum class Language { Chinese, English };

/// quantity + "个防伪码生成中…………"
Text run_started_text(std::string_view quantity_text, Language language = Language::Chinese);

/// What became of a finished file on the desktop.
enum class FileHandOff {
    Opened,      // handed over, or nothing to hand it to
    TooLarge,    // kept from the desktop: larger than it should be asked to open
    OpenFailed,  // the desktop could not open it
};

/// "生成" + quantity + "个防伪码,耗时：" + seconds + "秒。 " and the file (GBK): "文件：" +
/// path; "文件 " + size + "，未自动打开：" + path; or "桌面无法打开：" + path. A registered
/// run's batch comes before the file: "批次 " + batch + "。 ".
Text run_finished_text(std::string_view quantity_text, std::int64_t seconds,
                       FileHandOff hand_off, std::string_view path, std::uint64_t size = 0,
                       std::int64_t batch = 0,
    Language language = Language::Chinese);

/// "未完成：已停止，" + path + " 中有 " + lines + " 个防伪码，耗时：" + seconds + "秒。": the
/// file comes early, so a long status cuts the counts rather than the name. A registered
/// run's batch ends it: " 批次 " + batch + "。".
Text run_stopped_text(std::int64_t lines, std::int64_t seconds, std::string_view path,
                      std::int64_t batch = 0,
    Language language = Language::Chinese);

/// " 共 " + sheets + " 个工作表。": how many sheets a large workbook holds.
Text sheets_text(int sheets, Language language = Language::Chinese);

/// A workbook is written whole: "Excel 表格只能写入文件，不能写到标准输出。", or with a file,
/// "Excel 表格不能追加到已有的文件：" + path (GBK).
Text workbook_refused_text(std::string_view path, Language language = Language::Chinese);

/// "桌面无法打开：" + path (GBK).
Text desktop_open_failed_text(std::string_view path,
    Language language = Language::Chinese);

/// Says which quantities a run accepts.
Text quantity_refused_text(Language language = Language::Chinese);

/// "此设置最多只能生成 " + most + " 个不重复的防伪码"
Text code_space_refused_text(std::uint64_t most,
    Language language = Language::Chinese);

/// The repeat check would need more memory than the machine has free.
Text memory_refused_text(std::uint64_t needed, std::uint64_t available,
    Language language = Language::Chinese);

/// The code file would not fit in the free space of the data folder's file system.
Text disk_refused_text(std::uint64_t needed, std::uint64_t available, std::string_view folder,
    Language language = Language::Chinese);

/// What could not be done to a file, as the failure text says it.
enum class FailedStep { CreateFolder, OpenFile, WriteFile };

/// "生成失败：" + what failed + " " + path + "（" + reason + "）"; the path and reason in GBK.
/// In Chinese the reason is said in Chinese words for the OS error `code` where it is a
/// common one; `reason` (strerror) stands for the rest.
Text run_failed_text(FailedStep step, std::string_view path, int code, std::string_view reason,
    Language language = Language::Chinese);

/// "，已写入 " + lines + " 个防伪码": the whole lines a failed run left in its file.
Text lines_kept_text(std::int64_t lines,
    Language language = Language::Chinese);

/// A register's failure in words (UTF-8): in Chinese the words for its kind and the
/// register's location, never its English detail; in English the register's own text.
std::string register_error_words(const registry::RegisterError& error, Language language);

/// "防伪码登记册无法使用：" + the failure, said as register_error_words says it.
Text register_refused_text(const registry::RegisterError& error,
    Language language = Language::Chinese);

/// The code-space refusal when the register already holds codes of the layout: how many
/// it holds and how many remain.
Text register_space_refused_text(std::uint64_t most, std::uint64_t registered,
    Language language = Language::Chinese);

/// "此设置的防伪码已登记过：批次 " + batch + " 第 " + line + " 行": a layout without random
/// characters makes the same codes again.
Text register_taken_text(std::int64_t batch, std::int64_t line,
    Language language = Language::Chinese);

/// "序列号已用尽：登记册中此前缀已发到 " + last: a continued sequence would pass the
/// largest start a run can take.
Text sequence_used_up_text(std::int64_t last, Language language = Language::Chinese);

/// "生成失败：无法登记防伪码（" + why + "），已生成 " + lines + " 个防伪码。", why said as
/// register_error_words says it.
Text register_failed_text(const registry::RegisterError& error, std::int64_t lines,
    Language language = Language::Chinese);

}  // namespace marvanel
