// SPDX-License-Identifier: MIT
#include "core/integer_entry_text.h"

#include <gtest/gtest.h>

namespace marvanel {
namespace {

// Zero and "-0" give empty text, as does text with no leading number; blanks and a plus sign are
// skipped, reading stops at the first non-digit, leading zeros drop, and values past 32 bits clamp
// to 2147483647 or -2147483648.
TEST(IntegerEntryText, ReadsAWholeNumberClampedTo32Bits) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"0", ""},
        {"", ""},
        {"abc", ""},
        {"-0", ""},
        {"1000", "1000"},
        {"-5", "-5"},
        {"12-3", "12"},
        {"  +42x", "42"},
        {"007", "7"},
        {"99999999999", "2147483647"},
        {"-99999999999", "-2147483648"},
        {"2147483648", "2147483647"},
        {"-2147483648", "-2147483648"},
        {"123456789012345678901234567890", "2147483647"},
        {"--5", ""},
        {"\t\n 8", "8"},
    };
    for (const auto& c : cases) EXPECT_EQ(integer_entry_text(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace marvanel
