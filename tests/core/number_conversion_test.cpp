// SPDX-License-Identifier: MIT
#include "core/number_conversion.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "tests/support/gbk.h"

namespace marvanel {
namespace {

using testing::gbk;

// One quantity text and the int32 it must give; name labels a failing case.
struct QuantityCase {
    const char* name;
    std::string text;
    std::int32_t expected;
};

// The text is read as a double and then truncated, so "3000000000" wraps to 3,000,000,000 - 2^32 =
// -1,294,967,296. GBK full-width digits, sign, point and space read like ASCII ones. Hex and words
// such as inf give 0, and an exponent letter without digits is ignored.
TEST(TextToNumber, QuantityTextsGiveTheirNumbers) {
    const QuantityCase cases[] = {
        {"plain", "1000", 1000},
        {"leading_blanks", "  25", 25},
        {"trailing_letters", "12abc", 12},
        {"no_number", "abc", 0},
        {"empty", "", 0},
        {"negative", "-5", -5},
        {"plus_sign", "+7", 7},
        {"fraction_cut", "12.9", 12},
        {"negative_fraction_cut", "-3.7", -3},
        {"exponent_e", "2e3", 2000},
        {"exponent_d", "2d3", 2000},
        {"exponent_capital_d", "2D3", 2000},
        {"hex_is_not_read", "0x1A", 0},
        {"full_width_digits", gbk("１２"), 12},
        {"full_width_sign_and_point", gbk("－１．５"), -1},
        {"ideographic_space", gbk("　７"), 7},
        {"wraps_above_int32", "3000000000", -1294967296},
        {"other_white_space", "\t\n\v\f\r 9", 9},
        {"exponent_without_digits_ignored", "5e", 5},
        {"exponent_sign_without_digits_ignored", "5e+x", 5},
        {"point_only", ".", 0},
        {"leading_point", ".5e1", 5},
        {"inf_word", "inf", 0},
        {"nan_word", "nan", 0},
        {"sign_only", "-", 0},
        {"overflowing_exponent", "1e999", 0},
        {"lone_lead_byte_dropped", "7\xB0", 7},
        {"other_double_byte_stops", gbk("7数"), 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(truncate_to_int32(text_to_number(c.text)), c.expected) << c.name;
    }
}

// Fractions survive text_to_number; only truncate_to_int32 cuts them.
TEST(TextToNumber, KeepsFractions) {
    EXPECT_DOUBLE_EQ(text_to_number("2.5"), 2.5);
    EXPECT_DOUBLE_EQ(text_to_number("1.25E-2"), 0.0125);
    EXPECT_DOUBLE_EQ(text_to_number(gbk("１．５")), 1.5);
}

TEST(TextToNumber, PointIsTheDecimalMarkInAnyLocale) {
    // Tries two locales whose decimal mark is a comma, and skips when neither is installed.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    EXPECT_DOUBLE_EQ(text_to_number("2.5"), 2.5);
    EXPECT_EQ(number_to_text(2.5), "2.5");
    // Returns LC_NUMERIC to "C" so later tests do not run under the comma locale.
    std::setlocale(LC_NUMERIC, "C");
}

// Values wrap modulo 2^32 after being cut toward zero: 2^32 + 1 gives 1 and 2^31 gives -2^31,
// while ±2^63, the infinities and NaN give 0.
TEST(TruncateToInt32, CutsTowardZeroAndWraps) {
    const struct {
        double value;
        std::int32_t expected;
    } cases[] = {
        {12.9, 12},
        {-3.7, -3},
        {2147483647.0, 2147483647},
        {-2147483648.0, -2147483647 - 1},
        {2147483648.0, -2147483647 - 1},
        {3000000000.0, -1294967296},
        {4294967297.0, 1},
        {-4294967297.0, -1},
        {9223372036854775808.0, 0},
        {-9223372036854775808.0, 0},
        {9223372036854774784.0, -1024},  // 2^63 - 1024 keeps its low 32 bits
        {std::numeric_limits<double>::infinity(), 0},
        {-std::numeric_limits<double>::infinity(), 0},
        {std::nan(""), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(truncate_to_int32(c.value), c.expected) << c.value;
}

// Whole doubles print without a point, and at most 13 significant digits are kept: a 13-digit
// integer prints in full, a 14-digit one switches to an exponent, and 1/3 gives thirteen threes.
TEST(NumberToText, WritesIntegersAndDoubles) {
    EXPECT_EQ(number_to_text(std::int32_t{0}), "0");
    EXPECT_EQ(number_to_text(std::int32_t{-42}), "-42");
    EXPECT_EQ(number_to_text(std::int32_t{-2147483647 - 1}), "-2147483648");
    EXPECT_EQ(number_to_text(1999.0), "1999");
    EXPECT_EQ(number_to_text(0.1), "0.1");
    EXPECT_EQ(number_to_text(-2.0), "-2");
    EXPECT_EQ(number_to_text(1234567890123.0), "1234567890123");
    EXPECT_EQ(number_to_text(12345678901234.0), "1.234567890123e+13");
    EXPECT_EQ(number_to_text(1.0 / 3.0), "0.3333333333333");
}

}  // namespace
}  // namespace marvanel
