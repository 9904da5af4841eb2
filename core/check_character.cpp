// SPDX-License-Identifier: MIT
#include "core/check_character.h"

#include <string>

namespace marvanel {
namespace {

constexpr std::string_view symbols = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view crockford_symbols = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// 0-35 for an ASCII digit or letter of either case, -1 for anything else.
int symbol_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    return -1;
}

// 0-31 for a symbol of Crockford's 32 in either case or a look-alike of one (o, i, l),
// 32 for U, -1 for anything else.
int crockford_value(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == 'O') return 0;
    if (c == 'I' || c == 'L') return 1;
    if (c == 'U') return 32;
    const auto at = crockford_symbols.find(c);
    return c != '\0' && at != std::string_view::npos ? static_cast<int>(at) : -1;
}

// The hybrid system of ISO/IEC 7064 with modulus m and m + 1 over the values below m.
template <typename Value>
int hybrid_check(std::string_view text, int m, Value value_of) {
    int p = m;
    for (char c : text) {
        const int value = value_of(c);
        if (value < 0 || value >= m) continue;
        int s = (p + value) % m;
        if (s == 0) s = m;
        p = (2 * s) % (m + 1);
    }
    return (m + 1 - p) % m;
}

bool is_lead_byte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// The line's ASCII digits and letters, the two bytes of every GBK character skipped; sets
// `ends_in_symbol` when the line's last byte is one of them.
std::string code_symbols(std::string_view line, bool& ends_in_symbol) {
    std::string out;
    ends_in_symbol = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (is_lead_byte(c)) {
            ++i;
            ends_in_symbol = false;
            continue;
        }
        ends_in_symbol = symbol_value(line[i]) >= 0;
        if (ends_in_symbol) out += line[i];
    }
    return out;
}

char check_over_symbols(std::string_view symbols_only, CheckSystem system) {
    if (system == CheckSystem::Crockford32) return crockford_mod_33_32(symbols_only);
    const bool all_digits = symbols_only.find_first_not_of("0123456789") == std::string_view::npos;
    return all_digits ? iso7064_mod_11_10(symbols_only) : iso7064_mod_37_36(symbols_only);
}

bool same_symbol(char typed, char expected, CheckSystem system) {
    if (system == CheckSystem::Crockford32) return crockford_value(typed) == crockford_value(expected);
    return symbol_value(typed) == symbol_value(expected);
}

}  // namespace

char iso7064_mod_11_10(std::string_view digits) {
    return symbols[static_cast<std::size_t>(hybrid_check(digits, 10, symbol_value))];
}

char iso7064_mod_37_36(std::string_view characters) {
    return symbols[static_cast<std::size_t>(hybrid_check(characters, 36, symbol_value))];
}

char crockford_mod_33_32(std::string_view characters) {
    return crockford_symbols[static_cast<std::size_t>(hybrid_check(characters, 32, crockford_value))];
}

char check_character(std::string_view line, CheckSystem system) {
    bool ends_in_symbol = false;
    return check_over_symbols(code_symbols(line, ends_in_symbol), system);
}

bool has_valid_check_character(std::string_view line, CheckSystem system) {
    if (system == CheckSystem::Either) {
        return has_valid_check_character(line, CheckSystem::Iso7064) ||
               has_valid_check_character(line, CheckSystem::Crockford32);
    }
    bool ends_in_symbol = false;
    const std::string all = code_symbols(line, ends_in_symbol);
    if (!ends_in_symbol) return false;
    if (system == CheckSystem::Crockford32) {
        // A letter outside the 32 was never issued; skipping it would let it pass.
        for (char c : all) {
            if (crockford_value(c) > 31) return false;
        }
    }
    const char expected =
        check_over_symbols(std::string_view(all).substr(0, all.size() - 1), system);
    return same_symbol(all.back(), expected, system);
}

}  // namespace marvanel
