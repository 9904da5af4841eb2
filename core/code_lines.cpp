// SPDX-License-Identifier: MIT
#include "core/code_lines.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "core/check_character.h"
#include "core/code_space.h"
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

namespace {

// Zone texts from the one process-wide source, reseeded from the tick.
struct ExactDraw {
    RandomSource& random;
    void operator()(Text& out, std::int32_t length, ZoneKind kind, LetterCaseMode mode) const {
        append_zone_text(out, random, length, kind, mode);
    }
};

// Zone texts from the secure source.
struct SecureDraw {
    SecureRandom& random;
    void operator()(Text& out, std::int32_t length, ZoneKind kind, LetterCaseMode mode) const {
        append_secure_zone_text(out, random, length, kind, mode);
    }
};

template <typename Draw>
void append_line(Text& out, const GenerationSettings& settings, std::int32_t line,
                 std::int32_t width, const Draw& draw) {
    const std::string_view connector =
        settings.connector_enabled ? std::string_view(settings.connector) : std::string_view();
    const std::size_t start = out.size();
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
        draw(out, zone.length, zone.kind, settings.letter_case_mode);
    }
    if (settings.check_character) {
        out += check_character(std::string_view(out).substr(start));
    }
}

// The block loop, instantiated once per source so the per-character draw is a direct call.
template <typename Draw>
std::int64_t generate_lines(const GenerationSettings& settings, const Draw& draw, LineGate* gate,
                            SecureRandom* redraw_source, const BlockWriter& write_block,
                            const std::stop_token& stop) {
    const std::int32_t width = number_width(settings);
    // Made once: turning the lambda into a std::function for every block would allocate.
    const LineRedraw redraw = [&](Text& out) {
        append_line(out, settings, 1, width, SecureDraw{*redraw_source});
    };
    Text block;
    std::int32_t in_block = 0;
    std::int64_t handed_on = 0;
    const auto hand_on = [&] {
        if (gate && !gate->settle(block, in_block, redraw, stop)) return false;
        const bool go_on = write_block(block, in_block) && !stop.stop_requested();
        handed_on += in_block;
        block.clear();  // keeps its capacity: no allocation after the first block
        in_block = 0;
        return go_on;
    };
    // A 64-bit counter, so a quantity of 2^31 - 1 ends without overflow.
    for (std::int64_t line = 1; line <= settings.quantity; ++line) {
        if (line % lines_per_block == 0 && !hand_on()) return handed_on;
        append_line(block, settings, static_cast<std::int32_t>(line), width, draw);
        block += line_end;
        ++in_block;
    }
    hand_on();
    return handed_on;
}

}  // namespace

Text build_code_line(const GenerationSettings& settings, std::int32_t line, std::int32_t width,
                     RandomSource& random) {
    Text out;
    append_line(out, settings, line, width, ExactDraw{random});
    return out;
}

Text build_sample_line(const GenerationSettings& settings, SecureRandom& random) {
    Text out;
    append_line(out, settings, 1, number_width(settings), SecureDraw{random});
    return out;
}

std::int64_t generate_codes(const GenerationSettings& settings, const LineSources& sources,
                            LineGate* gate, const BlockWriter& write_block,
                            const std::stop_token& stop) {
    if (sources.mode == RandomMode::Secure) {
        return generate_lines(settings, SecureDraw{*sources.secure}, gate, sources.secure,
                              write_block, stop);
    }
    return generate_lines(settings, ExactDraw{*sources.exact}, gate, sources.secure, write_block,
                          stop);
}

BlockSpan block_span(std::int64_t index, std::int64_t quantity) {
    const std::int64_t first = std::max<std::int64_t>(1, index * lines_per_block);
    const std::int64_t last = std::min(quantity, index * lines_per_block + lines_per_block - 1);
    return {first, static_cast<std::int32_t>(std::max<std::int64_t>(0, last - first + 1))};
}

void append_secure_block(Text& out, const GenerationSettings& settings, const BlockSpan& span,
                         std::int32_t width, SecureRandom& random) {
    for (std::int64_t line = span.first; line < span.first + span.lines; ++line) {
        append_line(out, settings, static_cast<std::int32_t>(line), width, SecureDraw{random});
        out += line_end;
    }
}

std::int64_t generate_codes(const GenerationSettings& settings, RandomSource& random,
                            const BlockWriter& write_block) {
    return generate_codes(settings, LineSources{RandomMode::Exact, &random, nullptr}, nullptr,
                          write_block);
}

}  // namespace marvanel
