// SPDX-License-Identifier: MIT
#include "core/placeholders.h"

#include <vector>

namespace marvanel {

std::string fill_placeholders(std::string_view text, std::initializer_list<std::string_view> values) {
    // Copied into a vector so a placeholder digit can index it.
    const std::vector<std::string_view> given(values);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Past the end the next character reads as NUL, so a trailing "%" is copied as it is.
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (text[i] == '%' && next >= '1' && next <= '9' &&
            static_cast<std::size_t>(next - '1') < given.size()) {
            out += given[static_cast<std::size_t>(next - '1')];
            // Skips the digit; inserted values are not scanned again, so a "%1" inside a value
            // stays.
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace marvanel
