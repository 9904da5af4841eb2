// SPDX-License-Identifier: MIT
#include "generation/register_layout.h"

#include "core/code_lines.h"
#include "core/zone_text.h"
#include "platform/gbk_encoding.h"

namespace marvanel {
namespace {

// The quotes mark where each text starts and ends, so an empty prefix or connector still leaves a
// visible "" in the key or text.
std::string quoted(const Text& gbk) {
    return "\"" + platform::gbk_to_utf8(gbk) + "\"";
}

}  // namespace

std::string register_layout_key(const GenerationSettings& settings) {
    // Every byte that shapes a line, the characters each zone draws from included, so two
    // layouts that write the same lines share a key.
    std::string key;
    if (settings.sequence_enabled) {
        // Only the prefix and the digit width go in; the start value is left out, so runs that
        // differ only in where the sequence starts share a key.
        key += "seq" + quoted(settings.sequence_prefix) + std::to_string(number_width(settings));
    }
    // A disabled connector is keyed exactly like an empty one.
    const Text connector = settings.connector_enabled ? settings.connector : Text();
    key += "|conn" + quoted(connector);
    for (int n = 0; n < zone_count; ++n) {
        const ZoneSettings& zone = settings.zones[n];
        if (!zone.selected) continue;
        const Charset charset = charset_for(zone.kind, settings.letter_case_mode);
        // Zones are numbered from 1 by their slot, so skipped zones leave gaps rather than
        // shifting later ones; a zone marked without_prefix is keyed as if its prefix were empty.
        key += "|z" + std::to_string(n + 1) + quoted(zone.without_prefix ? Text() : zone.prefix);
        key += std::to_string(zone.length) + "[";
        // Only the first draw_bound characters of the charset can be drawn, so only those are
        // keyed; the letter case mode reaches the key through this charset.
        key.append(charset.characters.substr(0, charset.draw_bound));
        key += "]";
    }
    if (settings.check_character) key += "|check";
    return key;
}

std::string register_layout_text(const GenerationSettings& settings) {
    std::string text;
    if (settings.sequence_enabled) {
        text += "sequence " + quoted(settings.sequence_prefix) + " from " +
                std::to_string(std::int64_t{settings.sequence_start} + 1) + ", " +
                std::to_string(number_width(settings)) + " digits wide; ";
    }
    if (settings.connector_enabled) text += "connector " + quoted(settings.connector) + "; ";
    for (int n = 0; n < zone_count; ++n) {
        const ZoneSettings& zone = settings.zones[n];
        if (!zone.selected) continue;
        text += "zone " + std::to_string(n + 1) + ": ";
        // A prefix is listed only when the zone uses it and it holds something.
        if (!zone.without_prefix && !zone.prefix.empty()) {
            text += "prefix " + quoted(zone.prefix) + ", ";
        }
        text += std::to_string(zone.length) + " " + std::string(zone_kind_name(zone.kind)) + "; ";
    }
    const LetterCaseMode mode = settings.letter_case_mode;
    // The letter case always ends the text; any mode other than the three named reads "no
    // letters".
    text += mode == letter_case::Lower   ? "small letters"
            : mode == letter_case::Upper ? "capital letters"
            : mode == letter_case::Mixed ? "mixed letters"
                                         : "no letters";
    if (settings.check_character) text += "; check character";
    return text;
}

}  // namespace marvanel
