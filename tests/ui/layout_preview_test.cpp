// SPDX-License-Identifier: MIT
#include <QCoreApplication>
#include <QLabel>
#include <QRegularExpression>
#include <filesystem>

#include "core/check_character.h"
#include "core/code_lines.h"
#include "core/code_reading.h"
#include "core/control_names.h"
#include "core/read_generation_settings.h"
#include "tests/support/code_lines.h"
#include "tests/support/first_start_file.h"
#include "tests/support/scripted_tick.h"
#include "tests/ui/window_fixture.h"
#include "ui/gbk_text.h"
#include "ui/window_layout.h"

namespace marvanel {
namespace {

using testing::WindowTest;

// Reads go through an event-loop pass because the preview updates in the next frame, not at the
// moment a control changes.
class PreviewTest : public WindowTest {
  protected:
    QString shown(std::string_view name) {
        QCoreApplication::processEvents();  // one pass of the event loop: the next frame
        return get<QLabel>(name)->text();
    }
    // The label's visible text can be cut short, so the sample is read from the tooltip, after
    // shown has let the frame refresh it.
    QString sample() {
        shown(ui::names::sample);
        return get<QLabel>(ui::names::sample)->toolTip();  // whole, however long
    }
};

// The steps below build on one another: each change is applied on top of every earlier one, so
// their order decides what the strip shows.
TEST_F(PreviewTest, TheStripShowsWhatTheLayoutMakes) {
    start();
    EXPECT_TRUE(QRegularExpression("^样例：ok1000-\\d{5}(-\\d{4}){4}$").match(sample()).hasMatch())
        << sample().toStdString();
    EXPECT_EQ(shown(ui::names::strength), QString::fromUtf8("可能组合 1.0×10^21（69.8 比特）"));
    EXPECT_EQ(shown(ui::names::predictability), "");  // secure from the first start

    // Each change shows in the next frame.
    const struct {
        const char* name;
        std::function<void()> change;
        const char* sample;
        // Worked values: five zones of digits give 5 + 4 × 4 = 21 digits, 10^21 combinations and
        // 21 × log2 10 ≈ 69.8 bits; five readable characters from a 32-symbol set give 32^5 ≈
        // 3.4×10^7 and 25.0 bits.
        const char* strength;
    } steps[] = {
        {"start 1 of ten million: start + 1, 8 digits",
         [&] {
             // With ten million codes from 1, the last number has eight digits, and the sample
             // shows the number after the start, hence MV00000002. The sequence adds nothing to
             // the strength, which stays at 10^21.
             edit(control::quantity)->setText("10000000");
             edit(control::sequence_start)->setText("1");
             edit(control::sequence_prefix)->setText("MV");
         },
         "^样例：MV00000002-\\d{5}(-\\d{4}){4}$", "可能组合 1.0×10^21（69.8 比特）"},
        {"zones 2 to 5 off",
         [&] {
             // Only the first zone stays, so the strength falls to its five digits: 100000
             // combinations, log2 100000 ≈ 16.6 bits.
             for (int n = 1; n < 5; ++n) button(control::zones[n].select)->click();
         },
         "^样例：MV00000002-\\d{5}$", "可能组合 100000（16.6 比特）"},
        {"readable characters",
         [&] { list(control::zones[0].kind)->setCurrentIndex(3); },
         "^样例：MV00000002-[0-9A-HJKMNP-TV-Z]{5}$", "可能组合 3.4×10^7（25.0 比特）"},
        {"a check character",
         [&] { button(control::check_character)->click(); },
         "^样例：MV00000002-[0-9A-HJKMNP-TV-Z]{5}[0-9A-Z]$", "可能组合 3.4×10^7（25.0 比特）"},
        {"no sequence", [&] { button(control::sequence_off)->click(); },
         "^样例：[0-9A-HJKMNP-TV-Z]{5}[0-9A-Z]$", "可能组合 3.4×10^7（25.0 比特）"},
    };
    // The check character leaves the strength unchanged because it is derived from the rest of the
    // code rather than drawn.
    for (const auto& step : steps) {
        step.change();
        EXPECT_TRUE(QRegularExpression(QString::fromUtf8(step.sample)).match(sample()).hasMatch())
            << step.name << ": " << sample().toStdString();
        EXPECT_EQ(shown(ui::names::strength), QString::fromUtf8(step.strength)) << step.name;
    }
    // mid(3) drops the three-character caption before the code, and the rest is turned into GBK so
    // its last character can be checked under the system the current settings choose.
    const Text last = ui::to_gbk(sample().mid(3));
    EXPECT_TRUE(has_valid_check_character(
        last, check_system(read_generation_settings(window->controls()))))
        << last;

    // Clearing the box selects the exact mode, and only then does the predictability warning
    // appear.
    button(control::secure_random)->click();
    EXPECT_EQ(shown(ui::names::predictability), QString::fromUtf8("可预测：需要防伪请勾选安全随机"));
}

// The first start leaves set.ini as its default file; the Options section is appended only when
// one of its values is changed.
TEST_F(PreviewTest, TheNewOptionsAreWrittenOnlyOnceChanged) {
    start();
    shown(ui::names::sample);
    EXPECT_EQ(set_ini(), testing::first_start_file);
    button(control::check_character)->click();
    EXPECT_EQ(set_ini(), testing::first_start_file + "[Options]\r\nCheckCharacter=yes\r\n");
}

// The samples come from a source of their own: after any number of them the exact run
// writes the very file it would have written without them.
TEST_F(PreviewTest, SamplesLeaveTheExactFileAsItWas) {
    // A fixed clock and the scripted tick make the exact run repeatable, so its file can be
    // compared with one generated directly.
    services.now = [] { return platform::ClockReading{2012, 2, 26, 14, 13, 12}; };
    random = RandomSource(testing::scripted_tick);
    start();
    button(control::secure_random)->click();  // the exact mode
    // Fifty edits of the quantity each redraw the sample; had they drawn from the window's source,
    // its accumulator would no longer be zero.
    for (int i = 0; i < 50; ++i) {
        edit(control::quantity)->setText(QString::number(300 + i));
        shown(ui::names::sample);
    }
    button(control::zones[1].select)->click();
    shown(ui::names::sample);
    EXPECT_EQ(random.accumulator(), 0u);

    // The expected bytes come from the window's own settings and a fresh source on the same tick
    // script, with every block appended and generation always told to go on.
    const GenerationSettings settings = read_generation_settings(window->controls());
    testing::set_tick(5000, 1);
    RandomSource expected_source(testing::scripted_tick);
    std::string expected;
    generate_codes(settings, expected_source, [&](std::string_view block, std::int32_t) {
        expected += block;
        return true;
    });

    // The script is reset so the window's run sees the same ticks that expected_source saw.
    testing::set_tick(5000, 1);
    QTest::mouseClick(button("按钮1"), Qt::LeftButton);
    ASSERT_TRUE(wait_for_run_end());
    std::string written;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "data"))
        written = testing::read_file(entry.path().string());
    // The quantity was last set to 300 + 49, so the file holds 349 lines.
    ASSERT_EQ(testing::split_lines(written).size(), 349u);
    EXPECT_TRUE(written == expected);
}

// The progress replaces the sample strip only while the run lasts; at its end the sample and the
// strength are both shown again.
TEST_F(PreviewTest, TheProgressTakesTheSamplesPlaceDuringARun) {
    start();
    edit(control::quantity)->setText("5");
    QTest::mouseClick(button("按钮1"), Qt::LeftButton);
    EXPECT_FALSE(get<QLabel>(ui::names::sample)->isVisible());
    ASSERT_TRUE(wait_for_run_end());
    EXPECT_TRUE(get<QLabel>(ui::names::sample)->isVisible());
    EXPECT_TRUE(get<QLabel>(ui::names::strength)->isVisible());
}

}  // namespace
}  // namespace marvanel
