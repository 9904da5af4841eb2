// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace marvanel {

/// How the lines are written: GBK with CR LF, as the window writes them, unless asked.
struct OutputForm {
    bool utf8 = false;  // UTF-8 instead of GBK
    bool lf = false;    // LF instead of CR LF
};

/// A block of GBK lines ending in CR LF as the form writes it; `scratch` holds the result
/// when it differs from the block.
std::string_view in_output_form(std::string_view block, const OutputForm& form,
                                std::string& scratch);

}  // namespace marvanel
