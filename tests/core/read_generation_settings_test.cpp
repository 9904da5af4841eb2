// SPDX-License-Identifier: MIT
#include "core/read_generation_settings.h"

#include <gtest/gtest.h>

#include "core/control_names.h"
#include "core/gbk_literals.h"
#include "core/list_items.h"
#include "tests/support/fake_controls.h"
#include "tests/support/fake_window.h"
#include "tests/support/gbk.h"

namespace marvanel {
namespace {

using testing::FakeControls;
using testing::gbk;

// Every test starts from the fake window with its lists filled and nothing selected or typed.
FakeControls window_with_lists() {
    return testing::fake_window();
}

// The compiled GBK byte literals must equal what converting the same text gives, and letter_cases
// must hold lower, upper and mixed at positions 0 to 2.
TEST(GbkLiterals, MatchARealConversion) {
    EXPECT_EQ(gbk::digits, gbk("数字"));
    EXPECT_EQ(gbk::letters, gbk("字母"));
    EXPECT_EQ(gbk::digits_and_letters, gbk("数字+字母"));
    EXPECT_EQ(gbk::readable, gbk("易读字符"));
    EXPECT_EQ(items::letter_cases[0], gbk("小写"));
    EXPECT_EQ(items::letter_cases[1], gbk("大写"));
    EXPECT_EQ(items::letter_cases[2], gbk("不区分大小写"));
}

TEST(ReadGenerationSettings, NothingSelectedGivesTheEmptyValues) {
    const FakeControls c = window_with_lists();
    const GenerationSettings s = read_generation_settings(c);
    // With no list selection the letter case is -1, and every zone reads as off, with length 0 and
    // kind None.
    EXPECT_EQ(s.letter_case_mode, -1);
    EXPECT_EQ(s.quantity, 0);
    EXPECT_EQ(s.quantity_text, "");
    for (const ZoneSettings& zone : s.zones) {
        EXPECT_EQ(zone.length, 0);
        EXPECT_EQ(zone.kind, ZoneKind::None);
        EXPECT_FALSE(zone.selected);
        EXPECT_FALSE(zone.without_prefix);
    }
}

TEST(ReadGenerationSettings, ReadsEveryControl) {
    FakeControls c = window_with_lists();
    c.checks[std::string(control::sequence_on)] = true;
    c.texts[std::string(control::sequence_prefix)] = gbk("批次");
    // The start "12.9" is read as 12, and the quantity "12abc" as 12 while its raw text is kept.
    c.texts[std::string(control::sequence_start)] = "12.9";
    c.texts[std::string(control::quantity)] = "12abc";
    c.texts[std::string(control::connector_text)] = "-";
    c.indexes[std::string(control::letter_case_list)] = 1;
    c.indexes["yiquchang"] = 3;  // the fourth item of zone 1 reads "4"
    c.indexes["erquchang"] = 3;
    // In the kind lists, position 1 is Letters, 2 is DigitsAndLetters and 3 is Readable, as the
    // expectations below show.
    c.indexes["yiqulei"] = 2;
    c.indexes["erqulei"] = 1;
    c.indexes["sanqulei"] = 7;  // out of range: no text
    c.indexes["siqulei"] = 3;   // the kind added last: stored positions 0-2 keep their meaning
    c.checks[std::string(control::check_character)] = true;
    // "选择框1" and "yiquwqz" set zone 0's selected and without_prefix flags, and its prefix text is
    // kept even with without_prefix on.
    c.checks["选择框1"] = true;
    c.checks["yiquwqz"] = true;
    c.texts["yiquzhui"] = "kept";

    const GenerationSettings s = read_generation_settings(c);
    EXPECT_TRUE(s.sequence_enabled);
    EXPECT_EQ(s.sequence_prefix, gbk("批次"));
    EXPECT_EQ(s.sequence_start, 12);
    EXPECT_EQ(s.quantity_text, "12abc");
    EXPECT_EQ(s.quantity, 12);
    EXPECT_FALSE(s.connector_enabled);
    EXPECT_EQ(s.connector, "");  // connector off: empty, whatever the box holds
    EXPECT_EQ(s.letter_case_mode, letter_case::Upper);
    // Lengths come from each zone's own list text, so the same index 3 reads 4 in zone 0 and 3 in
    // zone 1.
    EXPECT_EQ(s.zones[0].length, 4);
    EXPECT_EQ(s.zones[1].length, 3);
    EXPECT_EQ(s.zones[0].kind, ZoneKind::DigitsAndLetters);
    EXPECT_EQ(s.zones[1].kind, ZoneKind::Letters);
    EXPECT_EQ(s.zones[2].kind, ZoneKind::None);
    EXPECT_EQ(s.zones[3].kind, ZoneKind::Readable);
    EXPECT_TRUE(s.check_character);
    EXPECT_TRUE(s.zones[0].selected);
    EXPECT_TRUE(s.zones[0].without_prefix);
    EXPECT_EQ(s.zones[0].prefix, "kept");

    // Only once the connector box is checked does its text reach the settings.
    c.checks[std::string(control::connector_on)] = true;
    EXPECT_EQ(read_generation_settings(c).connector, "-");
}

TEST(ReadGenerationSettings, LineBreaksAndNulNeverReachACodeLine) {
    testing::FakeControls c = testing::fake_window();
    testing::set_default_layout(c);
    // Carriage returns, line feeds and NUL are removed rather than cut at, so "a\r\nb" becomes
    // "ab".
    c.texts[std::string(control::sequence_prefix)] = "ok\r";
    c.texts[std::string(control::connector_text)] = std::string("-\0", 2);
    c.texts[std::string(control::zones[2].prefix)] = "a\r\nb";
    c.checks[std::string(control::zones[2].without_prefix)] = false;
    const GenerationSettings s = read_generation_settings(c);
    EXPECT_EQ(s.sequence_prefix, "ok");
    EXPECT_EQ(s.connector, "-");
    EXPECT_EQ(s.zones[2].prefix, "ab");
}

// The fake rejects any control name the window lacks with std::invalid_argument, so a misspelt
// name cannot pass unnoticed.
TEST(FakeControls, AControlTheWindowLacksFailsTheTest) {
    testing::FakeControls c = testing::fake_window();
    EXPECT_THROW((void)c.text("no such box"), std::invalid_argument);
    EXPECT_THROW(c.set_checked("xulie", true), std::invalid_argument);
    EXPECT_NO_THROW((void)c.checked(control::secure_random));
}

TEST(ZoneKindFromText, ExactBytesOnly) {
    EXPECT_EQ(zone_kind_from_text(gbk("数字")), ZoneKind::Digits);
    // Matching is on exact bytes, so a trailing space or empty text gives None.
    EXPECT_EQ(zone_kind_from_text(gbk("数字 ")), ZoneKind::None);
    EXPECT_EQ(zone_kind_from_text(""), ZoneKind::None);
}

}  // namespace
}  // namespace marvanel
