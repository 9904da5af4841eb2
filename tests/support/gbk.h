// SPDX-License-Identifier: MIT
#pragma once

#include <iconv.h>

#include <stdexcept>
#include <string>

namespace marvanel::testing {

/// UTF-8 to GBK through glibc, so tests can write their expectations readably.
inline std::string gbk(const std::string& utf8) {
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no GBK converter");
    std::string in = utf8;
    std::string out(in.size() * 2 + 4, '\0');
    char* src = in.data();
    char* dst = out.data();
    std::size_t src_left = in.size();
    std::size_t dst_left = out.size();
    const std::size_t done = iconv(cd, &src, &src_left, &dst, &dst_left);
    iconv_close(cd);
    if (done == static_cast<std::size_t>(-1)) throw std::runtime_error("not GBK: " + utf8);
    out.resize(out.size() - dst_left);
    return out;
}

}  // namespace marvanel::testing
