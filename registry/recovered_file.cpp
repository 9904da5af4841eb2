// SPDX-License-Identifier: MIT
#include "registry/recovered_file.h"

#include <variant>

#include "platform/whole_lines.h"

namespace marvanel::registry {

std::int64_t recover_code_file(const std::string& path) {
    const auto cut = platform::cut_to_whole_lines(path);
    const std::int64_t* whole = std::get_if<std::int64_t>(&cut);
    if (whole == nullptr || *whole == 0) return 0;
    // A run's own CSV file starts with its header row, written before any code.
    return path.ends_with(".csv") ? *whole - 1 : *whole;
}

}  // namespace marvanel::registry
