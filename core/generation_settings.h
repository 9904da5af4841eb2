// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/text.h"

namespace marvanel {

/// What a zone's random part is drawn from. Readable is Crockford's 32 symbols: digits and
/// capital letters without I, L, O and U, whatever the letter case.
enum class ZoneKind { None, Digits, Letters, DigitsAndLetters, Readable };

/// The kind in plain words, as the command line and the register's layout text show it.
constexpr std::string_view zone_kind_name(ZoneKind kind) {
    switch (kind) {
        case ZoneKind::None:
            return "none";
        case ZoneKind::Digits:
            return "digits";
        case ZoneKind::Letters:
            return "letters";
        case ZoneKind::DigitsAndLetters:
            return "digits and letters";
        case ZoneKind::Readable:
            return "readable";
    }
    return "none";
}

/// Index of the selected letter-case item; any other value (-1: none selected) is kept as is.
using LetterCaseMode = std::int32_t;
namespace letter_case {
inline constexpr LetterCaseMode Lower = 0;
inline constexpr LetterCaseMode Upper = 1;
inline constexpr LetterCaseMode Mixed = 2;
}  // namespace letter_case

/// One zone of a code line as laid out in the window.
struct ZoneSettings {
    bool selected = false;
    bool without_prefix = false;
    Text prefix;
    std::int32_t length = 0;
    ZoneKind kind = ZoneKind::None;

    friend bool operator==(const ZoneSettings&, const ZoneSettings&) = default;
};

inline constexpr int zone_count = 5;

/// Where a run's random characters come from: the tick-seeded generator, reproducible and
/// therefore guessable, or the operating system's secure generator.
enum class RandomMode { Exact, Secure };

/// The snapshot a run works from; a plain value with no link to the window.
struct GenerationSettings {
    bool sequence_enabled = false;
    Text sequence_prefix;
    std::int32_t sequence_start = 0;
    bool connector_enabled = false;
    Text connector;
    LetterCaseMode letter_case_mode = -1;
    Text quantity_text;
    std::int32_t quantity = 0;
    std::array<ZoneSettings, zone_count> zones{};
    RandomMode random_mode = RandomMode::Exact;
    bool check_character = false;  // one ISO/IEC 7064 character ends every line
    /// A registered run numbers on after the highest number issued for its prefix.
    bool continue_sequence = false;

    friend bool operator==(const GenerationSettings&, const GenerationSettings&) = default;
};

}  // namespace marvanel
