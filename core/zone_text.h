// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string_view>

#include "core/generation_settings.h"
#include "core/random_source.h"
#include "core/secure_random.h"
#include "core/text.h"

namespace marvanel {

/// The 32 symbols of the readable kind, in value order.
inline constexpr std::string_view crockford_symbols = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

/// A charset and how many of its leading characters can be drawn.
struct Charset {
    std::string_view characters;
    std::uint32_t draw_bound = 0;
};

/// The charset a kind draws from under a letter-case mode; empty when it draws nothing.
Charset charset_for(ZoneKind kind, LetterCaseMode mode);

/// Appends a zone's random part to `out`: reseeds, reseeds again unless the kind is None,
/// then draws `length` characters from the charset.
void append_zone_text(Text& out, RandomSource& random, std::int32_t length, ZoneKind kind,
                      LetterCaseMode mode);

/// Appends a zone's random part drawn from the secure source: the same charsets and draw
/// bounds, every character uniform over them, no reseeding.
void append_secure_zone_text(Text& out, SecureRandom& random, std::int32_t length, ZoneKind kind,
                             LetterCaseMode mode);

/// Writes `length` characters drawn from the exact source into `target`, without reseeding:
/// what append_zone_text draws after its reseeds. Nothing for a charset that draws nothing.
void draw_exact_characters(char* target, std::int32_t length, const Charset& charset,
                           RandomSource& random);

/// Writes `length` characters drawn from the secure source into `target`, as
/// append_secure_zone_text draws them.
void draw_secure_characters(char* target, std::int32_t length, const Charset& charset,
                            SecureRandom& random);

/// The random part of one zone as a new text.
Text build_zone_text(RandomSource& random, std::int32_t length, ZoneKind kind, LetterCaseMode mode);

}  // namespace marvanel
