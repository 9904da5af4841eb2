// SPDX-License-Identifier: MIT
#include "core/code_space.h"

#include <algorithm>
#include <cmath>

#include "core/code_lines.h"

namespace marvanel {
namespace {

// Sum over the whole numbers lo..hi (0 <= lo <= hi) of max(width, digits + extra).
std::uint64_t digit_bytes(std::int64_t lo, std::int64_t hi, std::int64_t width, int extra) {
    std::uint64_t total = 0;
    std::int64_t band_lo = 0;
    std::int64_t band_hi = 9;
    // Bands hold numbers of equal digit count: 0..9, 10..99 and so on. Each band's overlap with
    // lo..hi adds its count times max(width, digits + extra). For lo 5, hi 12, width 0 and extra 0
    // that is 5 + 3 x 2 = 11.
    for (int digits = 1; band_lo <= hi; ++digits) {
        const std::int64_t from = std::max(lo, band_lo);
        const std::int64_t to = std::min(hi, band_hi);
        if (from <= to) {
            const auto count = static_cast<std::uint64_t>(to - from + 1);
            total +=
                count * static_cast<std::uint64_t>(std::max<std::int64_t>(width, digits + extra));
        }
        band_lo = band_hi + 1;
        // hi fits in 32 bits, so band_hi never passes 10^11.
        band_hi = band_hi * 10 + 9;
    }
    return total;
}

// Bytes of the padded numbers lo..hi, all within the 32-bit range.
std::uint64_t number_bytes(std::int64_t lo, std::int64_t hi, std::int64_t width) {
    if (lo > hi) return 0;
    std::uint64_t total = 0;
    // Negatives are counted by magnitude, -hi..-lo, each one byte longer for the minus sign. The
    // lower end of at least 1 leaves zero to the other half. For lo -3, hi 2 and width 0 that is 3
    // x 2 + 3 x 1 = 9.
    if (lo < 0) total += digit_bytes(std::max<std::int64_t>(-hi, 1), -lo, width, 1);
    if (hi >= 0) total += digit_bytes(std::max<std::int64_t>(lo, 0), hi, width, 0);
    return total;
}

}  // namespace

ZonesShape zones_shape(const GenerationSettings& settings) {
    const std::size_t connector = settings.connector_enabled ? settings.connector.size() : 0;
    ZonesShape shape;
    for (int n = 0; n < zone_count; ++n) {
        const ZoneSettings& zone = settings.zones[n];
        if (!zone.selected) continue;
        // The connector is counted before each selected zone past index 0, and a run's offset
        // lands after its zone's prefix.
        if (n > 0) shape.bytes += connector;
        if (!zone.without_prefix) shape.bytes += zone.prefix.size();
        const Charset charset = charset_for(zone.kind, settings.letter_case_mode);
        // A zone that draws nothing still adds its connector and prefix, but no run.
        if (zone.length <= 0 || charset.draw_bound == 0) continue;
        const auto length = static_cast<std::size_t>(zone.length);
        shape.runs.push_back({shape.bytes, length, charset});
        shape.bytes += length;
    }
    return shape;
}

bool lines_distinct_by_construction(const GenerationSettings& settings) {
    return settings.sequence_enabled;
}

std::uint64_t random_line_count(const GenerationSettings& settings) {
    std::uint64_t count = 1;
    for (const RandomRun& run : zones_shape(settings).runs) {
        for (std::size_t i = 0; i < run.length; ++i) {
            // Testing against the quotient stops before the product can overflow; with no runs the
            // count stays 1.
            if (count > unlimited_lines / run.charset.draw_bound) return unlimited_lines;
            count *= run.charset.draw_bound;
        }
    }
    return count;
}

double random_part_bits(const GenerationSettings& settings) {
    double bits = 0;
    for (const RandomRun& run : zones_shape(settings).runs) {
        bits += static_cast<double>(run.length) * std::log2(run.charset.draw_bound);
    }
    return bits;
}

std::string code_count_text(double bits, std::string_view times) {
    const double log10_count = bits * std::log10(2.0);
    // Below a million codes the count is exact: 10 bits read as 1024.
    if (log10_count < 6) return std::to_string(std::llround(std::exp2(bits)));
    // For 40 bits log10_count is 12.04, so the exponent is 12 and 10^0.04 x 10 rounds to 11
    // tenths: 1.1 x 10^12.
    auto exponent = static_cast<long long>(std::floor(log10_count));
    // One decimal, rounded first: 9.96 x 10^7 reads 1.0 x 10^8, never 10.0 x 10^7.
    long long tenths = std::llround(std::pow(10.0, log10_count - static_cast<double>(exponent)) * 10);
    if (tenths >= 100) {
        tenths /= 10;
        ++exponent;
    }
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + std::string(times) +
           "10^" + std::to_string(exponent);
}

std::uint64_t most_distinct_lines(const GenerationSettings& settings) {
    return lines_distinct_by_construction(settings) ? unlimited_lines : random_line_count(settings);
}

std::uint64_t fixed_line_bytes(const GenerationSettings& settings) {
    const std::uint64_t connector = settings.connector_enabled ? settings.connector.size() : 0;
    // The sequence part adds its prefix and one connector; its number differs by line and is
    // counted by code_file_bytes.
    const std::uint64_t sequence =
        settings.sequence_enabled ? settings.sequence_prefix.size() + connector : 0;
    const std::uint64_t check = settings.check_character ? 1 : 0;
    return sequence + zones_shape(settings).bytes + check;
}

std::uint64_t code_file_bytes(const GenerationSettings& settings, std::uint64_t line_end_bytes) {
    if (settings.quantity <= 0) return 0;
    const auto quantity = static_cast<std::uint64_t>(settings.quantity);
    std::uint64_t total = quantity * (fixed_line_bytes(settings) + line_end_bytes);
    if (!settings.sequence_enabled) return total;
    // Line i carries start + i cut to 32 bits: one range, or two where it wraps past 2^31 - 1.
    constexpr std::int64_t wrap = std::int64_t{1} << 32;
    constexpr std::int64_t high = std::numeric_limits<std::int32_t>::max();
    // Worked in 64 bits, start + quantity cannot overflow, and with both in 32 bits last stays
    // below 2^32, so one wrap covers every line.
    const std::int64_t first = std::int64_t{settings.sequence_start} + 1;
    const std::int64_t last = std::int64_t{settings.sequence_start} + settings.quantity;
    const std::int64_t width = number_width(settings);
    total += number_bytes(first, std::min(last, high), width);
    // For start 2147483646 and quantity 3 the high range holds 2147483647, and
    // 2147483648..2147483649 wrap to -2147483648..-2147483647.
    if (last > high) total += number_bytes(std::max(first, high + 1) - wrap, last - wrap, width);
    return total;
}

}  // namespace marvanel
