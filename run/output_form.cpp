// SPDX-License-Identifier: MIT
#include "run/output_form.h"

#include "platform/gbk_encoding.h"

namespace marvanel {

std::string_view in_output_form(std::string_view block, const OutputForm& form,
                                std::string& scratch) {
    if (!form.utf8 && !form.lf) return block;
    if (form.utf8) {
        scratch = platform::gbk_to_utf8(block);
    } else {
        scratch.assign(block);
    }
    if (form.lf) std::erase(scratch, '\r');  // a code line holds no CR of its own
    return scratch;
}

}  // namespace marvanel
