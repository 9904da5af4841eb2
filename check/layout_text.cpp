// SPDX-License-Identifier: MIT
#include "check/layout_text.h"

#include <array>
#include <charconv>

#include "platform/gbk_encoding.h"

namespace marvanel::check {
namespace {

// The text is read back by a small backtracking parser: a prefix may itself hold a quote,
// so each quote that the expected words follow is tried as the closing one.

bool eat(std::string_view& rest, std::string_view words) {
    // On a mismatch `rest` is left untouched, so a caller can try another alternative from the
    // same place.
    if (!rest.starts_with(words)) return false;
    rest.remove_prefix(words.size());
    return true;
}

template <typename Number>
bool eat_number(std::string_view& rest, Number& value) {
    // Reads an integer of type Number. It fails without consuming anything when no digit starts
    // `rest` or the value overflows the type.
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (error != std::errc() || end == rest.data()) return false;
    rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
    return true;
}

// Calls `then(text, rest)` for each quoted text ended by a quote followed by `after`, until
// it returns true. `rest` starts just after the opening quote.
template <typename Then>
bool quoted(std::string_view rest, std::string_view after, Then&& then) {
    // The closing quote is only a quote followed by `after`. The search resumes one byte past each
    // failed candidate. For `a", b", 10 …` with after ", ", the prefix `a` is tried first, then
    // `a", b`. Each candidate prefix reaches `then` converted from UTF-8 to GBK.
    const std::string closing = "\"" + std::string(after);
    for (std::size_t at = rest.find(closing); at != std::string_view::npos;
         at = rest.find(closing, at + 1)) {
        if (then(platform::utf8_to_gbk(rest.substr(0, at)), rest.substr(at + closing.size()))) {
            return true;
        }
    }
    return false;
}

// All of the remaining text must be consumed; anything after the letter words, or after the
// check-character clause, makes this false so the caller can backtrack. "no letters" stores -1 as
// the mode.
bool parse_end(std::string_view rest, BatchLayout& out) {
    constexpr std::array<std::pair<std::string_view, LetterCaseMode>, 4> modes{{
        {"small letters", letter_case::Lower},
        {"capital letters", letter_case::Upper},
        {"mixed letters", letter_case::Mixed},
        {"no letters", -1},
    }};
    for (const auto& [words, mode] : modes) {
        std::string_view tail = rest;
        if (!eat(tail, words)) continue;
        out.settings.letter_case_mode = mode;
        out.settings.check_character = eat(tail, "; check character");
        return tail.empty();
    }
    return false;
}

// Declared ahead because zones and zone bodies call each other recursively.
bool parse_zones(std::string_view rest, BatchLayout& out, int next);

// A zone body is a length, a space, a kind name and "; ". Each kind is tried on a copy of the
// layout, and the copy replaces `out` only when the rest of the text also parses. A dead branch
// therefore leaves `out` as it was. Zone n goes to slot n-1.
bool parse_zone_body(std::string_view rest, BatchLayout& out, int n, ZoneSettings zone) {
    constexpr std::array<ZoneKind, 5> kinds{ZoneKind::DigitsAndLetters, ZoneKind::Digits,
                                            ZoneKind::Letters, ZoneKind::Readable, ZoneKind::None};
    if (!eat_number(rest, zone.length) || !eat(rest, " ")) return false;
    for (const ZoneKind kind : kinds) {
        std::string_view tail = rest;
        if (!eat(tail, zone_kind_name(kind)) || !eat(tail, "; ")) continue;
        BatchLayout tried = out;
        zone.kind = kind;
        tried.settings.zones[static_cast<std::size_t>(n - 1)] = zone;
        if (parse_zones(tail, tried, n + 1)) {
            out = std::move(tried);
            return true;
        }
    }
    return false;
}

// Zone numbers must rise: each must be at least `next` and at most zone_count. "zone 2 … zone 1"
// fails, while "zone 1 … zone 3" is accepted with slot 2 left as constructed.
bool parse_zones(std::string_view rest, BatchLayout& out, int next) {
    if (parse_end(rest, out)) return true;
    int n = 0;
    if (!eat(rest, "zone ") || !eat_number(rest, n) || n < next || n > zone_count ||
        !eat(rest, ": ")) {
        return false;
    }
    ZoneSettings zone;
    zone.selected = true;
    zone.without_prefix = true;
    // A zone without a prefix clause goes straight to its body; one with a prefix needs its
    // closing quote followed by ", ".
    if (!eat(rest, "prefix \"")) return parse_zone_body(rest, out, n, zone);
    return quoted(rest, ", ", [&](Text prefix, std::string_view tail) {
        zone.without_prefix = false;
        zone.prefix = std::move(prefix);
        return parse_zone_body(tail, out, n, zone);
    });
}

// The connector clause is optional. Its quoted text must be followed by "; " and then zones
// numbered from 1, and the parsed layout is committed only when all of that parses.
bool parse_connector(std::string_view rest, BatchLayout& out) {
    if (!eat(rest, "connector \"")) return parse_zones(rest, out, 1);
    return quoted(rest, "; ", [&](Text connector, std::string_view tail) {
        BatchLayout tried = out;
        tried.settings.connector_enabled = true;
        tried.settings.connector = std::move(connector);
        if (!parse_zones(tail, tried, 1)) return false;
        out = std::move(tried);
        return true;
    });
}

}  // namespace

// Example from the header's form: "sequence \"No.\" from 1, 6 digits wide; zone 1: 10 digits;
// capital letters; check character". This gives sequence_prefix "No." in GBK, sequence_start 0
// (the stored start is one below the first number shown), width 6, zone 1 of length 10, upper case
// and a check character.
std::optional<BatchLayout> parse_layout_text(std::string_view text) {
    BatchLayout out;
    std::string_view rest = text;
    // A text without the sequence clause is read from the connector clause onward, with all
    // sequence settings left as constructed.
    if (!eat(rest, "sequence \"")) {
        if (!parse_connector(rest, out)) return std::nullopt;
        return out;
    }
    const bool parsed = quoted(rest, " from ", [&](Text prefix, std::string_view tail) {
        std::int64_t first = 0;
        std::int32_t width = 0;
        if (!eat_number(tail, first) || !eat(tail, ", ") || !eat_number(tail, width) ||
            !eat(tail, " digits wide; ")) {
            return false;
        }
        BatchLayout tried;
        tried.settings.sequence_enabled = true;
        tried.settings.sequence_prefix = std::move(prefix);
        tried.settings.sequence_start = static_cast<std::int32_t>(first - 1);
        tried.sequence_width = width;
        if (!parse_connector(tail, tried)) return false;
        out = std::move(tried);
        return true;
    });
    if (!parsed) return std::nullopt;
    return out;
}

}  // namespace marvanel::check
