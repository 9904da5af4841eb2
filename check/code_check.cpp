// SPDX-License-Identifier: MIT
#include "check/code_check.h"

#include <algorithm>
#include <map>

#include "check/code_text.h"
#include "core/check_character.h"
#include "core/zone_text.h"
#include "platform/gbk_encoding.h"

namespace marvanel::check {
namespace {

// One piece of a line: fixed text, characters drawn from a set, a sequence number, or the
// check character.
struct Piece {
    enum class Kind { Fixed, Drawn, Number, Check } kind;
    std::string_view text;  // the fixed text, or the set drawn from
    std::size_t count = 0;  // characters drawn; a number's least width
};

// The longest sequence number: a 32-bit number with its sign.
constexpr std::size_t longest_number = 11;

// The pieces of a line, as code_lines lays them out.
std::vector<Piece> pieces_of(const BatchLayout& layout, std::vector<std::string>& leads) {
    const GenerationSettings& s = layout.settings;
    const std::string_view connector = s.connector_enabled ? std::string_view(s.connector) : "";
    std::vector<Piece> pieces;
    leads.reserve(zone_count);
    if (s.sequence_enabled) {
        pieces.push_back({Piece::Kind::Fixed, s.sequence_prefix});
        pieces.push_back({Piece::Kind::Number, {},
                          static_cast<std::size_t>(std::max(layout.sequence_width, 0))});
        pieces.push_back({Piece::Kind::Fixed, connector});
    }
    for (int n = 0; n < zone_count; ++n) {
        const ZoneSettings& zone = s.zones[static_cast<std::size_t>(n)];
        if (!zone.selected) continue;
        std::string& lead = leads.emplace_back(n > 0 ? connector : "");
        if (!zone.without_prefix) lead += zone.prefix;
        pieces.push_back({Piece::Kind::Fixed, lead});
        const Charset charset = charset_for(zone.kind, s.letter_case_mode);
        const auto drawn = charset.draw_bound == 0 ? 0 : std::max(zone.length, 0);
        pieces.push_back({Piece::Kind::Drawn, charset.characters.substr(0, charset.draw_bound),
                          static_cast<std::size_t>(drawn)});
    }
    if (s.check_character) pieces.push_back({Piece::Kind::Check, {}, 1});
    return pieces;
}

bool fits(std::string_view line, const std::vector<Piece>& pieces, std::size_t k) {
    if (k == pieces.size()) return line.empty();
    const Piece& piece = pieces[k];
    switch (piece.kind) {
        case Piece::Kind::Fixed:
            return line.starts_with(piece.text) && fits(line.substr(piece.text.size()), pieces, k + 1);
        case Piece::Kind::Drawn:
            if (line.size() < piece.count) return false;
            for (std::size_t i = 0; i < piece.count; ++i) {
                if (piece.text.find(line[i]) == std::string_view::npos) return false;
            }
            return fits(line.substr(piece.count), pieces, k + 1);
        case Piece::Kind::Number: {
            // Zeros pad the whole decimal text, a sign included, up to the width.
            const std::size_t most = std::max(piece.count, longest_number);
            for (std::size_t length = 0; length < line.size() && length < most; ++length) {
                const char c = line[length];
                if ((c < '0' || c > '9') && c != '-') break;
                if (length + 1 >= std::max<std::size_t>(piece.count, 1) &&
                    fits(line.substr(length + 1), pieces, k + 1)) {
                    return true;
                }
            }
            return false;
        }
        case Piece::Kind::Check:
            return line.size() == 1 && k + 1 == pieces.size();
    }
    return false;
}

// Whether the GBK text can be a code of the rule, read by its rules already.
bool rule_takes(const LayoutRule& rule, std::string_view gbk) {
    if (rule.layout) return fits_layout(gbk, *rule.layout);
    return !rule.reading.check_character ||
           has_valid_check_character(gbk, rule.reading.check_system);
}

}  // namespace

bool fits_layout(std::string_view gbk_line, const BatchLayout& layout) {
    std::vector<std::string> leads;
    const std::vector<Piece> pieces = pieces_of(layout, leads);
    if (layout.settings.check_character &&
        !has_valid_check_character(gbk_line, check_system(layout.settings))) {
        return false;
    }
    return fits(gbk_line, pieces, 0);
}

CodeCheck::CodeCheck() : rules_{LayoutRule{}} {}

CodeCheck::CodeCheck(std::vector<LayoutRule> rules) : rules_(std::move(rules)) {}

CodeCheck CodeCheck::of_batches(const std::vector<registry::Batch>& batches) {
    if (batches.empty()) return CodeCheck();
    // Batches of one layout share a rule.
    std::map<std::string_view, bool> seen;
    std::vector<LayoutRule> rules;
    bool any_code = false;
    for (const registry::Batch& batch : batches) {
        if (!seen.emplace(batch.layout, true).second) continue;
        auto layout = parse_layout_text(batch.layout);
        if (!layout) {
            if (!any_code) rules.push_back(LayoutRule{});
            any_code = true;
            continue;
        }
        rules.push_back({code_reading(layout->settings), std::move(layout)});
    }
    return CodeCheck(std::move(rules));
}

std::vector<std::string> CodeCheck::readings(std::string_view code) const {
    if (code.empty() || has_control_character(code)) return {};
    // The rules work on the issued GBK form; a text GBK cannot hold was never issued by a
    // layout, so only a rule without one takes it, as typed.
    const Text gbk = platform::utf8_to_gbk(code);
    const bool in_gbk = platform::gbk_to_utf8(gbk) == code;
    bool as_typed = false;
    std::vector<Text> others;
    for (const LayoutRule& rule : rules_) {
        if (!in_gbk) {
            as_typed = as_typed || (!rule.layout && !rule.reading.check_character);
            continue;
        }
        if (!rule.layout && rule_takes(rule, gbk)) as_typed = true;
        Text read = normalize_code(gbk, rule.reading);
        if (!rule_takes(rule, read)) continue;
        if (read == gbk) {
            as_typed = true;
        } else if (std::find(others.begin(), others.end(), read) == others.end()) {
            others.push_back(std::move(read));
        }
    }
    std::vector<std::string> out;
    if (as_typed) out.emplace_back(code);
    for (const Text& read : others) out.push_back(platform::gbk_to_utf8(read));
    return out;
}

const std::string& registered_reading(const std::vector<std::string>& readings,
                                      const std::function<bool(const std::string&)>& registered) {
    if (readings.size() > 1) {
        for (const std::string& text : readings) {
            if (registered(text)) return text;
        }
    }
    return readings.front();
}

}  // namespace marvanel::check
