// SPDX-License-Identifier: MIT
#include "platform/gbk_encoding.h"

#include <iconv.h>

#include <cerrno>

namespace marvanel::platform {
namespace {

// Judged by the lead byte alone: 0xF0 and up gives 4, 0xE0 gives 3, 0xC0 gives 2; a stray
// continuation byte counts as 1.
std::size_t utf8_sequence_length(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

// Converts with iconv; an input sequence the target cannot take is replaced and skipped
// (one byte of GBK input, one whole character of UTF-8 input).
std::string convert(std::string_view input, const char* to, const char* from,
                    std::string_view replacement, bool utf8_input) {
    iconv_t cd = iconv_open(to, from);
    // When iconv cannot open this conversion, the input is returned unconverted.
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(input);
    // A copy, because iconv advances a non-const char pointer over its input.
    std::string in(input);
    std::string out;
    char* src = in.data();
    std::size_t src_left = in.size();
    char buffer[4096];
    while (src_left > 0) {
        char* dst = buffer;
        std::size_t dst_left = sizeof buffer;
        // iconv moves src and dst past what it converted, even when it stops early, so the partial
        // output is kept.
        const std::size_t done = iconv(cd, &src, &src_left, &dst, &dst_left);
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        // E2BIG only means the 4096-byte buffer filled, so the loop resumes with an empty one. An
        // invalid or cut-off sequence falls through to replacement.
        if (done != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
        out += replacement;
        std::size_t step = utf8_input ? utf8_sequence_length(static_cast<unsigned char>(*src)) : 1;
        // Clamped so src never passes the end: a lead byte 0xE4 with only 2 bytes left steps 2,
        // not 3.
        if (step > src_left) step = src_left;
        src += step;
        src_left -= step;
        // Resets the shift state before converting resumes after the skipped bytes.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return out;
}

}  // namespace

std::string gbk_to_utf8(std::string_view gbk) {
    // The replacement is U+FFFD written as its three UTF-8 bytes.
    return convert(gbk, "UTF-8", "GBK", "\xEF\xBF\xBD", false);
}

std::string utf8_to_gbk(std::string_view utf8) {
    return convert(utf8, "GBK", "UTF-8", "?", true);
}

}  // namespace marvanel::platform
