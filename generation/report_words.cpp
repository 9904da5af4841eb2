// SPDX-License-Identifier: MIT
#include "generation/report_words.h"

#include "platform/app_folders.h"
#include "platform/gbk_encoding.h"

namespace marvanel {
namespace {

Text gbk(std::string_view utf8) {
    return platform::utf8_to_gbk(utf8);
}

// Requires report.failure to be set; a failure with no OS error falls back to a default OsError,
// whose path and reason are converted to GBK before run_failed_text builds the words.
Text os_failure_text(const run::RunReport& report, FailedStep step, Language language) {
    const run::Failure& failure = *report.failure;
    const platform::OsError error = failure.os_error.value_or(platform::OsError{});
    Text text = run_failed_text(step, gbk(error.path), error.code, gbk(error.reason()), language);
    // A failed write leaves the lines before it, whole: say how many.
    if (step == FailedStep::WriteFile) text += lines_kept_text(report.lines, language);
    return text;
}

// A failure with no register error is reported as an Io error named "register".
registry::RegisterError register_error(const run::Failure& failure) {
    return failure.register_error.value_or(
        registry::RegisterError(registry::RegisterError::Kind::Io, "register"));
}

}  // namespace

// Gives empty text when the report holds no failure; otherwise the failure's kind picks the words,
// and most cases pass along the numbers that kind stores in the failure.
Text failure_text(const run::RunReport& report, Language language) {
    if (!report.failure) return {};
    const run::Failure& f = *report.failure;
    using Kind = run::FailureKind;
    switch (f.kind) {
        case Kind::Quantity: return quantity_refused_text(language);
        case Kind::WorkbookOutput:
            return workbook_refused_text(
                f.path == standard_output ? Text(standard_output) : gbk(f.path), language);
        case Kind::CodeSpace: return code_space_refused_text(f.most, language);
        case Kind::CheckAddress:
        case Kind::Labels:
        // These kinds already carry their full words in detail.
        case Kind::MadeOn: return f.detail;
        // These two texts are in Chinese whatever language is asked; the fixed words are converted
        // to GBK before the detail or path is appended.
        case Kind::QrTooLong: return gbk("查询网址太长，二维码放不下：") + f.detail;
        case Kind::PdfAppend: return gbk("PDF 标签不能追加到已有内容的文件：") + gbk(f.path);
        case Kind::Memory: return memory_refused_text(f.needed, f.available, language);
        case Kind::Disk: return disk_refused_text(f.needed, f.available, gbk(f.path), language);
        case Kind::RegisterUnusable: return register_refused_text(register_error(f), language);
        case Kind::RegisterSpace:
            return register_space_refused_text(f.most, f.registered, language);
        case Kind::RegisterTaken: return register_taken_text(f.batch, f.line, language);
        case Kind::SequenceUsedUp: return sequence_used_up_text(f.last, language);
        case Kind::CreateFolder: return os_failure_text(report, FailedStep::CreateFolder, language);
        case Kind::OpenFile: return os_failure_text(report, FailedStep::OpenFile, language);
        case Kind::WriteFile: return os_failure_text(report, FailedStep::WriteFile, language);
        case Kind::Register:
            return register_failed_text(register_error(f), report.lines, language);
    }
    // Reached only by a kind value the switch does not list.
    return {};
}

Text stopped_run_text(const run::RunReport& report, std::string_view shown, Language language) {
    Text text = run_stopped_text(report.lines, report.seconds, shown, report.batch, language);
    // A sheet count is added only when the workbook spread over more than one sheet.
    if (report.sheets > 1) text += sheets_text(report.sheets, language);
    return text;
}

std::string shown_output(const std::string& path, const std::string& data_parent,
                         bool beside_program, Language language) {
    if (path == standard_output) {
        return language == Language::Chinese ? "标准输出" : "standard output";
    }
    const std::string prefix = data_parent + "/";
    // Beside the program, a path under data_parent is shown relative to it: with data_parent
    // "/opt/app", "/opt/app/data/key.txt" shows as "data/key.txt"; any other path goes to
    // platform::shown_path.
    return beside_program && path.starts_with(prefix) ? path.substr(prefix.size())
                                                      : platform::shown_path(path);
}

}  // namespace marvanel
