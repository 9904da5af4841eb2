// SPDX-License-Identifier: MIT
#include "generation/run_checks.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "core/code_lines.h"
#include "core/code_space.h"
#include "core/number_conversion.h"
#include "core/repeat_check.h"
#include "platform/directory.h"
#include "platform/gbk_encoding.h"
#include "platform/paths.h"
#include "generation/batch_facts.h"
#include "generation/check_url.h"
#include "generation/csv_rows.h"
#include "generation/label_output.h"
#include "generation/qr_code.h"
#include "generation/data_folder.h"

namespace marvanel {
namespace {

// A label sheet's size: the fonts and the document's frame, then each label's share of
// its page (measured near 400 bytes for a 55-character address; the rest is room).
constexpr std::uint64_t pdf_fixed_bytes = 256 * 1024;
constexpr std::uint64_t pdf_label_bytes = 800;

std::optional<run::Failure> refuse_memory(const GenerationSettings& settings,
                                          const RunServices& services) {
    const std::uint64_t needed =
        repeat_check_bytes(settings, static_cast<std::uint64_t>(settings.quantity));
    if (needed == 0) return std::nullopt;
    const std::optional<std::uint64_t> free = services.free_memory();
    // Leave a quarter of what is free to the rest of the machine.
    if (free && needed > *free / 4 * 3) {
        return run::Failure{.kind = run::FailureKind::Memory, .needed = needed, .available = *free};
    }
    return std::nullopt;
}

// Sum of the digits of 1..n.
std::uint64_t digits_up_to(std::uint64_t n) {
    std::uint64_t total = 0;
    for (std::uint64_t low = 1, digits = 1; low <= n; low *= 10, ++digits) {
        total += (std::min(n, low * 10 - 1) - low + 1) * digits;
    }
    return total;
}

void zero_fill(std::span<unsigned char> bytes) {
    std::fill(bytes.begin(), bytes.end(), 0);
}

// A CSV row grows with its code, once in the code column and once for every {code} of the
// check address; nothing else changes from row to row but the row's number. Random
// characters and sequence digits are never quoted nor percent-encoded, so line 1 tells
// the size of every fixed part.
std::uint64_t csv_file_bytes(const GenerationSettings& settings, const OutputForm& form,
                             const CsvColumns& csv) {
    SecureRandom zeros(zero_fill);
    const Text line = build_sample_line(settings, zeros);
    Text sample_row;
    std::int64_t number = 1;
    append_csv_rows(sample_row, line + "\r\n", number, csv);
    std::string scratch;
    std::string header = std::string(csv_header()) + "\r\n";
    const std::uint64_t header_bytes =
        in_output_form(header, form, scratch).size() + (form.utf8 ? 3 : 0);
    const std::uint64_t row_bytes = in_output_form(sample_row, form, scratch).size();
    std::uint64_t uses = 1;
    for (std::size_t at = 0; !csv.check_url.empty() &&
                             (at = csv.check_url.find("{code}", at)) != std::string::npos;
         at += 6) {
        ++uses;
    }
    const auto quantity = static_cast<std::uint64_t>(settings.quantity);
    const std::uint64_t fixed = row_bytes - 1 - uses * line.size();
    return header_bytes + quantity * fixed + digits_up_to(quantity) +
           uses * code_file_bytes(settings, 0);
}

// A workbook's rows wait as XML in a temporary file beside it until the close packs them
// into the workbook, a fraction of that size: room for both, with some 200 bytes of markup
// a row beside its texts.
std::uint64_t workbook_bytes(const GenerationSettings& settings, const CsvColumns& csv) {
    SecureRandom zeros(zero_fill);
    const Text line = build_sample_line(settings, zeros);
    const std::uint64_t code = platform::gbk_to_utf8(line).size();
    const std::uint64_t url = csv.check_url.empty() ? 0 : check_url_of(csv.check_url, line).size();
    const auto quantity = static_cast<std::uint64_t>(settings.quantity);
    const std::uint64_t digits = std::to_string(quantity).size();
    const std::uint64_t row = 200 + 6 * digits + code + url + csv.batch.size() +
                              2 * (csv.product.size() + csv.made_on.size());
    const std::uint64_t xml = quantity * row;
    return xml + xml / 2;
}

// The file's size in the form it is written: GBK texts grow in UTF-8; digits and letters
// do not.
std::uint64_t file_bytes(GenerationSettings settings, const OutputForm& form,
                         const CsvColumns& csv) {
    if (form.format == FileFormat::Csv) return csv_file_bytes(settings, form, csv);
    if (form.format == FileFormat::Xlsx) return workbook_bytes(settings, csv);
    if (form.format == FileFormat::Pdf) {
        return pdf_fixed_bytes + static_cast<std::uint64_t>(settings.quantity) * pdf_label_bytes;
    }
    if (form.utf8) {
        settings.sequence_prefix = platform::gbk_to_utf8(settings.sequence_prefix);
        settings.connector = platform::gbk_to_utf8(settings.connector);
        for (ZoneSettings& zone : settings.zones) zone.prefix = platform::gbk_to_utf8(zone.prefix);
    }
    return code_file_bytes(settings, form.lf ? 1 : 2);
}

// What a label-sheet run needs: a usable layout, and QR codes that can hold its addresses
// (every line's address is as long as the first's, but for its digits).
std::optional<run::Failure> refuse_labels(const run::RunRequest& request) {
    if (!request.labels_refused.empty()) {
        return run::Failure{.kind = run::FailureKind::Labels, .detail = request.labels_refused};
    }
    SecureRandom zeros(zero_fill);
    const Text line = build_sample_line(request.settings, zeros);
    if (!encode_qr(label_qr_text(request.csv.check_url, line))) {
        return run::Failure{.kind = run::FailureKind::QrTooLong,
                            .detail = check_url_of(request.csv.check_url, line)};
    }
    return std::nullopt;
}

// A PDF document cannot be appended to another file's bytes: it would be unreadable.
std::optional<run::Failure> refuse_pdf_append(const run::RunRequest& request,
                                              const RunEnvironment& env) {
    const std::string& path = request.output_path;
    if (path.empty() || path == standard_output) return std::nullopt;
    if (env.services.file_size(path).value_or(0) == 0) return std::nullopt;
    return run::Failure{.kind = run::FailureKind::PdfAppend, .path = path};
}

std::optional<run::Failure> refuse_disk(const run::RunRequest& request,
                                        const RunEnvironment& env) {
    const std::string& output_path = request.output_path;
    const std::string& data_parent = env.data_parent;
    if (output_path == standard_output) return std::nullopt;
    // The data folder may not exist yet; then its file system is its parent's.
    const std::string data = data_folder_path(data_parent);
    const std::string folder = !output_path.empty()           ? platform::folder_of(output_path)
                               : platform::is_directory(data) ? data
                                                              : data_parent;
    const std::optional<std::uint64_t> free = env.services.free_disk(folder);
    const std::uint64_t needed = file_bytes(request.settings, request.form, request.csv);
    if (free && needed + disk_margin(needed) > *free) {
        return run::Failure{.kind = run::FailureKind::Disk,
                            .path = folder,
                            .needed = needed,
                            .available = *free};
    }
    return std::nullopt;
}

// A workbook is written whole at the end of the run: not to standard output, and never
// over a file that holds something.
std::optional<run::Failure> refuse_workbook_output(const run::RunRequest& request,
                                                   const RunEnvironment& env) {
    const std::string& path = request.output_path;
    if (request.form.format != FileFormat::Xlsx || path.empty()) return std::nullopt;
    if (path == standard_output || env.services.file_size(path).value_or(0) > 0) {
        return run::Failure{.kind = run::FailureKind::WorkbookOutput, .path = path};
    }
    return std::nullopt;
}

}  // namespace

bool quantity_accepted(std::string_view quantity_text) {
    const double quantity = text_to_number(quantity_text);
    return quantity >= 1 && quantity <= 2147483647.0 && std::floor(quantity) == quantity;
}

std::optional<run::Failure> refuse_run(const run::RunRequest& request, const RunEnvironment& env) {
    const GenerationSettings& settings = request.settings;
    if (!quantity_accepted(settings.quantity_text)) {
        return run::Failure{.kind = run::FailureKind::Quantity};
    }
    if (auto refused = refuse_workbook_output(request, env)) return refused;
    const std::uint64_t most = most_distinct_lines(settings);
    if (most < static_cast<std::uint64_t>(settings.quantity)) {
        return run::Failure{.kind = run::FailureKind::CodeSpace, .most = most};
    }
    // Addresses and labels are checked before anything is made: a wrong one spoils every row.
    if (request.form.format != FileFormat::Lines) {
        if (auto why = check_url_refused(request.csv.check_url)) {
            return run::Failure{.kind = run::FailureKind::CheckAddress, .detail = *why};
        }
    }
    if (request.form.format == FileFormat::Pdf) {
        if (auto refused = refuse_labels(request)) return refused;
        if (auto refused = refuse_pdf_append(request, env)) return refused;
    }
    if (auto why = made_on_refused(request.facts)) {
        return run::Failure{.kind = run::FailureKind::MadeOn, .detail = *why};
    }
    // A registered run keeps no repeat table: the register checks its lines.
    if (request.register_path.empty()) {
        if (auto refused = refuse_memory(settings, env.services)) return refused;
    }
    return refuse_disk(request, env);
}

}  // namespace marvanel
