// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

namespace marvanel::registry {

/// Mends the code file of a run that died: cuts it back to its last whole line and returns
/// the codes it holds, a CSV file's header row not counted; 0 when the file is gone.
std::int64_t recover_code_file(const std::string& path);

}  // namespace marvanel::registry
