// SPDX-License-Identifier: MIT
#include "core/code_lines.h"

#include <array>
#include <charconv>

#include "core/number_conversion.h"
#include "core/zone_text.h"

namespace marvanel {
namespace {

constexpr std::string_view line_end = "\r\n";

void append_padded(Text& out, std::int32_t number, std::int32_t width) {
    std::array<char, 16> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), number);
    const auto length = static_cast<std::int32_t>(result.ptr - digits.data());
    if (width > length) out.append(static_cast<std::size_t>(width - length), '0');
    out.append(digits.data(), result.ptr);
}

std::int32_t sequence_number(std::int32_t start, std::int32_t line) {
    // The sum is exact in 64 bits; its low 32 bits are what the 32-bit cut keeps.
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(static_cast<std::int64_t>(start) + line));
}

}  // namespace

std::int32_t number_width(const GenerationSettings& settings) {
    Text last;
    append_number(last, static_cast<std::int64_t>(settings.sequence_start) + settings.quantity);
    return static_cast<std::int32_t>(last.size());
}

Text pad_sequence_number(std::int32_t number, std::int32_t width) {
    Text out;
    append_padded(out, number, width);
    return out;
}

void append_code_line(Text& out, const GenerationSettings& settings, std::int32_t line,
                      std::int32_t width, RandomSource& random) {
    const std::string_view connector =
        settings.connector_enabled ? std::string_view(settings.connector) : std::string_view();
    if (settings.sequence_enabled) {
        out += settings.sequence_prefix;
        append_padded(out, sequence_number(settings.sequence_start, line), width);
        out += connector;
    }
    for (int n = 0; n < zone_count; ++n) {
        const ZoneSettings& zone = settings.zones[n];
        if (!zone.selected) continue;
        if (n > 0) out += connector;
        if (!zone.without_prefix) out += zone.prefix;
        append_zone_text(out, random, zone.length, zone.kind, settings.letter_case_mode);
    }
}

Text build_code_line(const GenerationSettings& settings, std::int32_t line, std::int32_t width,
                     RandomSource& random) {
    Text out;
    append_code_line(out, settings, line, width, random);
    return out;
}

void generate_codes(const GenerationSettings& settings, RandomSource& random,
                    const BlockWriter& write_block) {
    const std::int32_t width = number_width(settings);
    Text block;
    // A 64-bit counter, so a quantity of 2^31 - 1 ends without overflow.
    for (std::int64_t line = 1; line <= settings.quantity; ++line) {
        if (line % lines_per_block == 0) {
            write_block(block);
            block.clear();  // keeps its capacity: no allocation after the first block
        }
        append_code_line(block, settings, static_cast<std::int32_t>(line), width, random);
        block += line_end;
    }
    write_block(block);
}

}  // namespace marvanel
