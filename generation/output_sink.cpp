// SPDX-License-Identifier: MIT
#include "generation/output_sink.h"

#include <algorithm>
#include <cerrno>

#include "core/number_conversion.h"
#include "platform/exclusive_file.h"
#include "platform/gbk_encoding.h"
#include "platform/paths.h"
#include "generation/data_folder.h"
#include "generation/label_output.h"
#include "generation/time_text.h"

namespace marvanel {
namespace {

void note_failure(OutputSink& sink, FailedStep step, platform::OsError error) {
    if (!sink.failure) sink.failure = RunFailure{step, std::move(error)};
}

// The header of a CSV output that holds nothing yet; appending to a file that does keeps
// one header on top.
bool write_csv_header(OutputSink& sink, const std::stop_token& stop) {
    if (sink.form.format != FileFormat::Csv) return true;
    if (sink.path != standard_output && sink.file_size(sink.path).value_or(0) > 0) return true;
    std::string head = sink.form.utf8 ? "\xEF\xBB\xBF" : "";  // spreadsheets read UTF-8 by it
    std::string scratch;
    head += in_output_form(std::string(csv_header()) + "\r\n", sink.form, scratch);
    const platform::Written written = sink.write(sink.file, head, stop);
    if (written.error) note_failure(sink, FailedStep::WriteFile, std::move(*written.error));
    return written.bytes == head.size() && !written.error;
}

// Runs started in one second each get a file of their own: the first keeps the plain name.
std::variant<platform::SharedFile, platform::OsError> create_code_file(
    const std::string& folder, const platform::ClockReading& started_at, std::string_view extension,
    std::string& path) {
    // The name is GBK like every text; file names on this system are UTF-8.
    const std::string stem = folder + platform::gbk_to_utf8("key" + format_time_text(started_at));
    for (int n = 1;; ++n) {
        path = (n == 1 ? stem : stem + "-" + std::to_string(n)) + std::string(extension);
        auto created = platform::create_exclusive(path);
        const auto* error = std::get_if<platform::OsError>(&created);
        if (!error || error->code != EEXIST || n == 9999) return created;
    }
}

void take_opened(OutputSink& sink, std::variant<platform::SharedFile, platform::OsError> opened) {
    if (auto* file = std::get_if<platform::SharedFile>(&opened)) {
        sink.file = std::move(*file);
    } else {
        note_failure(sink, FailedStep::OpenFile, std::get<platform::OsError>(opened));
    }
}

}  // namespace

OutputSink plan_output_sink(const run::RunRequest& request, const RunEnvironment& env,
                            const platform::ClockReading& started_at) {
    OutputSink sink;
    sink.form = request.form;
    sink.write = env.services.write;
    sink.file_size = env.services.file_size;
    sink.csv = request.csv;
    // A workbook shows the batch's product and date made in columns of their own.
    sink.csv.product = platform::utf8_to_gbk(request.facts.product);
    sink.csv.made_on = platform::utf8_to_gbk(request.facts.made_on);
    sink.labels = request.labels;
    sink.facts = request.facts;
    if (request.output_path.empty()) {
        if (auto error = ensure_data_folder(env.data_parent)) {
            note_failure(sink, FailedStep::CreateFolder, std::move(*error));
        }
        const std::string folder = data_folder_path(env.data_parent);
        const std::string_view extension = file_extension(request.form.format);
        if (sink.failure) {
            // The name is GBK like every text; file names on this system are UTF-8.
            sink.path = folder + platform::gbk_to_utf8("key" + format_time_text(started_at)) +
                        std::string(extension);
        } else {
            take_opened(sink, create_code_file(folder, started_at, extension, sink.path));
            sink.owns_file = sink.file.is_open();
        }
    } else {
        sink.path = request.output_path;
    }
    return sink;
}

namespace {

// The file stays open, empty, until the workbook is written over it at the close: its
// name and mode are the run's from the start.
bool start_workbook(OutputSink& sink) {
    if (sink.book) return true;
    sink.book = std::make_unique<CodeWorkbook>(sink.path, platform::folder_of(sink.path),
                                               sink.csv, sink.form.rows_per_sheet);
    if (sink.book->error().empty()) return true;
    note_failure(sink, FailedStep::OpenFile,
                 platform::OsError{"workbook", sink.path, sink.book->error_code()});
    return false;
}

void note_workbook_failure(OutputSink& sink) {
    note_failure(sink, FailedStep::WriteFile,
                 platform::OsError{"workbook", sink.path, sink.book->error_code()});
}

}  // namespace

bool open_output_sink(OutputSink& sink, const std::stop_token& stop) {
    if (!sink.file.is_open() && !sink.failure) {
        take_opened(sink, platform::open_output(sink.path, stop));
    }
    if (!sink.file.is_open()) return false;
    if (sink.form.format == FileFormat::Xlsx) return start_workbook(sink);
    if (sink.form.format == FileFormat::Pdf) {
        open_label_sheet(sink, stop);
        return true;
    }
    return write_csv_header(sink, stop);
}

int workbook_sheets(const OutputSink& sink) {
    return sink.book ? sink.book->sheets() : 0;
}

void set_csv_batch(OutputSink& sink, std::int64_t batch) {
    sink.csv.batch.clear();
    append_number(sink.csv.batch, batch);
}

BlockWritten write_block(OutputSink& sink, std::string_view block, std::int32_t lines,
                         const std::stop_token& stop) {
    if (!sink.file.is_open()) return {0, false};
    if (block.empty()) return {};
    if (sink.book) {
        const std::int64_t first = sink.next_row;
        const bool added = sink.book->add_rows(block, sink.next_row);
        if (!added) note_workbook_failure(sink);
        return {sink.next_row - first, added};
    }
    if (sink.form.format == FileFormat::Pdf) return write_label_block(sink, block, lines, stop);
    if (sink.form.format == FileFormat::Csv) {
        sink.rows.clear();
        append_csv_rows(sink.rows, block, sink.next_row, sink.csv);
        block = sink.rows;
    }
    const std::string_view bytes = in_output_form(block, sink.form, sink.converted);
    const platform::Written written = sink.write(sink.file, bytes, stop);
    if (written.bytes == bytes.size() && !written.error) return {lines, true};
    const std::string_view in = bytes.substr(0, written.bytes);
    const std::size_t whole = in.empty() || in.back() == '\n' ? in.size() : in.rfind('\n') + 1;
    BlockWritten result{std::count(in.begin(), in.end(), '\n'), false};
    if (written.error) {
        note_failure(sink, FailedStep::WriteFile, std::move(*written.error));
        // A torn line must not stay in the file, nor be glued to a later one.
        if (whole < in.size()) (void)platform::cut_back(sink.file, in.size() - whole);
        result.go_on = false;
    }
    return result;
}

void close_output_sink(OutputSink& sink) {
    if (sink.book && !sink.book->close()) {
        note_workbook_failure(sink);
        sink.rows_lost = true;
    }
    close_label_sheet(sink);
    if (auto error = sink.file.close())
        note_failure(sink, FailedStep::WriteFile, std::move(*error));
}

}  // namespace marvanel
