// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace marvanel::testing {

/// What a run of the real program left: its exit status and both outputs.
struct ProgramResult {
    int exit_code;
    std::string out;
    std::string err;
};

}  // namespace marvanel::testing
