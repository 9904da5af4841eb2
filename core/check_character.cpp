// SPDX-License-Identifier: MIT
#include "core/check_character.h"

#include <string>

namespace marvanel {
namespace {

constexpr std::string_view symbols = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// 0-35 for an ASCII digit or letter of either case, -1 for anything else.
int symbol_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    return -1;
}

// The hybrid system of ISO/IEC 7064 with modulus m and m + 1 over the values below m.
int hybrid_check(std::string_view text, int m) {
    int p = m;
    for (char c : text) {
        const int value = symbol_value(c);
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

char check_over_symbols(std::string_view symbols_only) {
    const bool all_digits = symbols_only.find_first_not_of("0123456789") == std::string_view::npos;
    return all_digits ? iso7064_mod_11_10(symbols_only) : iso7064_mod_37_36(symbols_only);
}

}  // namespace

char iso7064_mod_11_10(std::string_view digits) {
    return symbols[static_cast<std::size_t>(hybrid_check(digits, 10))];
}

char iso7064_mod_37_36(std::string_view characters) {
    return symbols[static_cast<std::size_t>(hybrid_check(characters, 36))];
}

char check_character(std::string_view line) {
    bool ends_in_symbol = false;
    return check_over_symbols(code_symbols(line, ends_in_symbol));
}

bool has_valid_check_character(std::string_view line) {
    bool ends_in_symbol = false;
    const std::string all = code_symbols(line, ends_in_symbol);
    if (!ends_in_symbol) return false;
    const char expected = check_over_symbols(std::string_view(all).substr(0, all.size() - 1));
    return symbol_value(all.back()) == symbol_value(expected);
}

}  // namespace marvanel
