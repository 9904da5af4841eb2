// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

namespace marvanel::registry {

/// Mends the code file of a run that died: cuts it back to its last whole line and returns
/// the codes it holds, a CSV file's header row not counted; 0 when the file is gone. A
/// workbook is left as it is, its rows counted.
std::int64_t recover_code_file(const std::string& path);

/// A batch whose run died while it was running.
struct DeadBatch {
    std::int64_t claimed = 0;  // codes registered for it
    std::string file_path;
    std::string host;
    bool owns_file = false;
};

/// The lines a dead run's batch is recorded with, the one rule of both stores: a file of
/// its own on this machine is cut back to whole lines and counted; any other file is not
/// the batch's to count or cut, so it keeps the codes it claimed.
std::int64_t dead_batch_lines(const DeadBatch& batch);

}  // namespace marvanel::registry
