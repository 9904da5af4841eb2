// SPDX-License-Identifier: MIT
#include "registry/recovered_file.h"

#include <variant>

#include "platform/process_identity.h"
#include "platform/whole_lines.h"
#include "platform/workbook_reader.h"

namespace marvanel::registry {
namespace {

// A workbook is written whole when its run closes it: one that died first left an empty
// file, and cutting a finished one to "lines" would ruin it. Its rows are counted as they are.
std::int64_t workbook_codes(const std::string& path) {
    std::int64_t rows = 0;
    const auto failed = platform::read_workbook_rows(
        path, 0, [&](const platform::WorkbookRow& row) { rows += row.row > 1 ? 1 : 0; });
    return failed ? 0 : rows;
}

}  // namespace

std::int64_t recover_code_file(const std::string& path) {
    if (path.ends_with(".xlsx")) return workbook_codes(path);
    const auto cut = platform::cut_to_whole_lines(path);
    const std::int64_t* whole = std::get_if<std::int64_t>(&cut);
    if (whole == nullptr || *whole == 0) return 0;
    // A run's own CSV file starts with its header row, written before any code.
    return path.ends_with(".csv") ? *whole - 1 : *whole;
}

std::int64_t dead_batch_lines(const DeadBatch& batch) {
    if (!batch.owns_file || batch.host != platform::host_name()) return batch.claimed;
    return recover_code_file(batch.file_path);
}

}  // namespace marvanel::registry
