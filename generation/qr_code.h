// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace marvanel {

/// A QR code's modules, row by row: `width` × `width`, non-zero for dark.
struct QrModules {
    int width = 0;
    std::vector<std::uint8_t> dark;
};

/// The QR code (error correction level M) of a UTF-8 text, in the smallest version that
/// holds it; none when no version does.
std::optional<QrModules> encode_qr(std::string_view text);

}  // namespace marvanel
