// SPDX-License-Identifier: MIT
#include "core/code_lines.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "core/check_character.h"
#include "core/code_reading.h"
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

// A zone as every line of a run has it: the fixed text before its random part, and what
// that part is drawn from.
struct ZonePlan {
    std::string lead;  // connector and prefix
    ZoneKind kind;
    Charset charset;
    std::int32_t drawn;  // characters drawn: none when the charset draws nothing
};

// Every line of a run, worked out once: only the number and the random characters change.
struct LinePlan {
    bool sequence = false;
    std::string sequence_prefix;
    std::string sequence_connector;
    std::int32_t sequence_start = 0;
    std::int32_t width = 0;
    std::vector<ZonePlan> zones;
    std::size_t zone_bytes = 0;
    bool check_character = false;
    CheckSystem check_system = CheckSystem::Iso7064;
};

LinePlan plan_lines(const GenerationSettings& settings, std::int32_t width) {
    const std::string_view connector =
        settings.connector_enabled ? std::string_view(settings.connector) : std::string_view();
    LinePlan plan;
    plan.sequence = settings.sequence_enabled;
    plan.sequence_prefix = settings.sequence_prefix;
    plan.sequence_connector = connector;
    plan.sequence_start = settings.sequence_start;
    plan.width = width;
    plan.check_character = settings.check_character;
    plan.check_system = check_system(settings);
    for (int n = 0; n < zone_count; ++n) {
        const ZoneSettings& zone = settings.zones[n];
        if (!zone.selected) continue;
        ZonePlan& planned = plan.zones.emplace_back();
        if (n > 0) planned.lead += connector;
        if (!zone.without_prefix) planned.lead += zone.prefix;
        planned.kind = zone.kind;
        planned.charset = charset_for(zone.kind, settings.letter_case_mode);
        planned.drawn = planned.charset.draw_bound == 0 ? 0 : std::max(zone.length, 0);
        plan.zone_bytes += planned.lead.size() + static_cast<std::size_t>(planned.drawn);
    }
    return plan;
}

// Zone texts from the one process-wide source, reseeded from the tick as a zone always was:
// once for a zone that draws nothing by its kind, twice for every other. The tick is the
// run's own, read once per reseed.
struct ExactDraw {
    RandomSource& random;
    RunTick& tick;
    void operator()(char* target, const ZonePlan& zone) const {
        random.reseed_from(tick());
        if (zone.kind == ZoneKind::None) return;
        random.reseed_from(tick());
        draw_exact_characters(target, zone.drawn, zone.charset, random);
    }
};

// Zone texts from the secure source.
struct SecureDraw {
    SecureRandom& random;
    void operator()(char* target, const ZonePlan& zone) const {
        draw_secure_characters(target, zone.drawn, zone.charset, random);
    }
};

// Appends line `line` without its line end: the room for it made at once, then filled.
template <typename Draw>
void append_line(Text& out, const LinePlan& plan, std::int32_t line, const Draw& draw) {
    std::array<char, 16> digits{};
    std::size_t length = 0;
    std::size_t padding = 0;
    if (plan.sequence) {
        const auto number = sequence_number(plan.sequence_start, line);
        length = static_cast<std::size_t>(
            std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr -
            digits.data());
        const auto width = static_cast<std::size_t>(std::max(plan.width, 0));
        padding = width > length ? width - length : 0;
    }
    const std::size_t sequence_bytes =
        plan.sequence
            ? plan.sequence_prefix.size() + padding + length + plan.sequence_connector.size()
            : 0;
    const std::size_t start = out.size();
    const std::size_t bytes = sequence_bytes + plan.zone_bytes + (plan.check_character ? 1 : 0);
    out.resize(start + bytes);
    char* at = out.data() + start;
    const auto put = [&at](std::string_view text) {
        std::memcpy(at, text.data(), text.size());
        at += text.size();
    };
    if (plan.sequence) {
        put(plan.sequence_prefix);
        std::memset(at, '0', padding);  // zeros in front of the whole text, a sign included
        at += padding;
        put(std::string_view(digits.data(), length));
        put(plan.sequence_connector);
    }
    for (const ZonePlan& zone : plan.zones) {
        put(zone.lead);
        draw(at, zone);
        at += zone.drawn;
    }
    if (plan.check_character) {
        *at = check_character(std::string_view(out.data() + start, bytes - 1), plan.check_system);
    }
}

// The block loop, instantiated once per source so the per-character draw is a direct call.
template <typename Draw>
std::int64_t generate_lines(const GenerationSettings& settings, const Draw& draw, LineGate* gate,
                            SecureRandom* redraw_source, const BlockWriter& write_block,
                            const std::stop_token& stop) {
    const LinePlan plan = plan_lines(settings, number_width(settings));
    // Made once: turning the lambda into a std::function for every block would allocate.
    const LineRedraw redraw = [&](Text& out) {
        append_line(out, plan, 1, SecureDraw{*redraw_source});
    };
    Text block;
    std::int32_t in_block = 0;
    std::int64_t handed_on = 0;
    const auto hand_on = [&] {
        if (gate && !gate->settle(block, in_block, redraw, stop)) return false;
        const bool go_on = write_block(block, in_block) && !stop.stop_requested();
        handed_on += in_block;
        block.clear();  // a buffer with room already: no allocation after the first blocks
        in_block = 0;
        return go_on;
    };
    // A 64-bit counter, so a quantity of 2^31 - 1 ends without overflow.
    for (std::int64_t line = 1; line <= settings.quantity; ++line) {
        if (line % lines_per_block == 0 && !hand_on()) return handed_on;
        append_line(block, plan, static_cast<std::int32_t>(line), draw);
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
    RunTick tick = random.run_tick();
    append_line(out, plan_lines(settings, width), line, ExactDraw{random, tick});
    return out;
}

Text build_secure_line(const GenerationSettings& settings, std::int32_t line, std::int32_t width,
                       SecureRandom& random) {
    Text out;
    append_line(out, plan_lines(settings, width), line, SecureDraw{random});
    return out;
}

Text build_sample_line(const GenerationSettings& settings, SecureRandom& random) {
    Text out;
    append_line(out, plan_lines(settings, number_width(settings)), 1, SecureDraw{random});
    return out;
}

std::int64_t generate_codes(const GenerationSettings& settings, const LineSources& sources,
                            LineGate* gate, const BlockWriter& write_block,
                            const std::stop_token& stop) {
    if (sources.mode == RandomMode::Secure) {
        return generate_lines(settings, SecureDraw{*sources.secure}, gate, sources.secure,
                              write_block, stop);
    }
    RunTick tick = sources.exact->run_tick();
    return generate_lines(settings, ExactDraw{*sources.exact, tick}, gate, sources.secure,
                          write_block, stop);
}

BlockSpan block_span(std::int64_t index, std::int64_t quantity) {
    const std::int64_t first = std::max<std::int64_t>(1, index * lines_per_block);
    const std::int64_t last = std::min(quantity, index * lines_per_block + lines_per_block - 1);
    return {first, static_cast<std::int32_t>(std::max<std::int64_t>(0, last - first + 1))};
}

void append_secure_block(Text& out, const GenerationSettings& settings, const BlockSpan& span,
                         std::int32_t width, SecureRandom& random) {
    const LinePlan plan = plan_lines(settings, width);
    for (std::int64_t line = span.first; line < span.first + span.lines; ++line) {
        append_line(out, plan, static_cast<std::int32_t>(line), SecureDraw{random});
        out += line_end;
    }
}

std::int64_t generate_codes(const GenerationSettings& settings, RandomSource& random,
                            const BlockWriter& write_block) {
    return generate_codes(settings, LineSources{RandomMode::Exact, &random, nullptr}, nullptr,
                          write_block);
}

}  // namespace marvanel
