// SPDX-License-Identifier: MIT
#include "generation/qr_code.h"

#include <qrencode.h>

#include <memory>
#include <string>

namespace marvanel {

std::optional<QrModules> encode_qr(std::string_view text) {
    const std::string terminated(text);  // the library reads a C string
    // Version 0 lets the library pick the smallest version that holds the text, at level M in
    // 8-bit mode, case-sensitive; the unique_ptr frees the code on every return, and a null result
    // means the text fits no version.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(terminated.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code) return std::nullopt;
    QrModules modules;
    modules.width = code->width;
    const auto count = static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width);
    modules.dark.resize(count);
    // Each library byte carries other flags in its higher bits; only bit 0 marks a dark module.
    for (std::size_t k = 0; k < count; ++k) modules.dark[k] = code->data[k] & 1;
    return modules;
}

}  // namespace marvanel
