// SPDX-License-Identifier: MIT
#include "settings/settings_sync.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/profile_text.h"
#include "tests/support/fake_window.h"
#include "tests/support/first_start_file.h"
#include "tests/support/temp_dir.h"

namespace marvanel {
namespace {

using testing::gbk;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Fake window whose text changes run their save handlers at once, as the real one does.
class SettingsTest : public ::testing::Test {
  protected:
    // Wiring on_text_changed to raise makes every set_text run the matching save handlers at once,
    // as the real window does, so a test sees the file change right after the text changes.
    SettingsTest() {
        controls.on_text_changed = [this](std::string_view control) {
            raise(control, ControlEvent::TextChanged);
        };
    }

    // Runs every save handler registered for this control and event, in registration order; when
    // none matches, the file is left as it was.
    void raise(std::string_view control, ControlEvent event) {
        for (const SaveHandler& handler : save_handlers()) {
            if (handler.control == control && handler.event == event) {
                run_save_handler(handler, controls, file);
            }
        }
    }

    Text selected_item(std::string_view list) const {
        return controls.item_text(list, controls.selected_index(list));
    }

    // Members are built in declaration order: dir must come before file, because settings_file_in
    // reads dir.path() while file is being built.
    TempDir dir;
    SettingsFile file = settings_file_in(dir.path());
    testing::FakeControls controls = testing::fake_window();
};

TEST_F(SettingsTest, FirstStartShowsDefaultsAndWritesTheNineTextKeys) {
    // The settings file is set.ini directly inside the given directory.
    EXPECT_EQ(file.path, dir.path() + "/set.ini");
    load_stored_settings(controls, file);
    // A first start writes only the nine text keys, in the order of their first write; checks and
    // list choices are shown from defaults but not stored.
    EXPECT_EQ(read_file(file.path), testing::first_start_file);

    EXPECT_EQ(selected_item(control::letter_case_list), gbk("不区分大小写"));
    EXPECT_EQ(controls.text(control::quantity), "1000");
    EXPECT_EQ(controls.text(control::connector_text), "-");
    EXPECT_TRUE(controls.checked(control::connector_on));
    EXPECT_FALSE(controls.checked(control::connector_off));
    EXPECT_TRUE(controls.checked(control::sequence_on));
    EXPECT_EQ(controls.text(control::sequence_prefix), "ok");
    EXPECT_EQ(controls.text(control::sequence_start), "999");
    // All five zones share these defaults except the first zone's length, 5 against 4.
    for (int n = 0; n < 5; ++n) {
        const control::Zone& zone = control::zones[n];
        EXPECT_TRUE(controls.checked(zone.select));
        EXPECT_EQ(selected_item(zone.length), n == 0 ? "5" : "4");
        EXPECT_EQ(selected_item(zone.kind), gbk("数字"));
        EXPECT_EQ(controls.text(zone.prefix), "Prefix");
        EXPECT_TRUE(controls.checked(zone.without_prefix));
        EXPECT_FALSE(controls.checked(zone.with_prefix));
    }
    // The connector list starts with nothing selected.
    EXPECT_EQ(controls.selected_index(control::connector_list), -1);
    EXPECT_TRUE(controls.checked(control::secure_random));
}

TEST_F(SettingsTest, SecondStartChangesNoByte) {
    // A comment line, a section and keys that a first start never writes must survive a load
    // untouched.
    const std::string stored = ";mine\r\n[Thelettertype]\r\ntype=1\r\n" +
                               testing::first_start_file + "[part5]\r\nselect=no\r\n";
    write_file(file.path, stored);
    load_stored_settings(controls, file);
    // Every stored key is already present, so loading rewrites nothing and the bytes match
    // exactly.
    EXPECT_EQ(read_file(file.path), stored);
}

TEST_F(SettingsTest, LoadingPutsStoredValuesByTheirRules) {
    const std::string stored =
        "[Connector]\r\nConnect=Yes\r\nContent=\"~\"\r\n"
        "[Sequence]\r\nPrefixContent=  batch \t\r\nstart=\r\n"
        "[GenerationNumber]\r\nNumber='50'\r\n"
        "[part1]\r\nlong=3\r\nselect=\r\ntype=-1\r\nPrefixContent=a\r\n"
        "[part2]\r\nlong=3\r\ntype=7\r\nPrefix=yes\r\nPrefixContent=b\r\n"
        "[part3]\r\nlong=abc\r\ntype=-5\r\nselect=YES\r\nPrefixContent=c\r\n"
        "[part4]\r\nlong=2.9\r\nPrefixContent=" +
        gbk("批次") +
        "\r\n"
        "[part5]\r\nlong=99\r\nPrefixContent=" +
        std::string(12000, 'p') + "\r\n";
    write_file(file.path, stored);
    load_stored_settings(controls, file);
    const auto& zones = control::zones;

    // "Yes" with a capital letter is not the stored "yes", so the connector loads as off.
    EXPECT_TRUE(controls.checked(control::connector_off));
    EXPECT_FALSE(controls.checked(control::connector_on));
    // Surrounding quotes are stripped from a stored text value.
    EXPECT_EQ(controls.text(control::connector_text), "~");
    // Blanks and tabs around the value are trimmed, and an empty start stays empty rather than
    // falling back to 999.
    EXPECT_EQ(controls.text(control::sequence_prefix), "batch");
    EXPECT_EQ(controls.text(control::sequence_start), "");
    // Single quotes are stripped as well.
    EXPECT_EQ(controls.text(control::quantity), "50");
    EXPECT_EQ(selected_item(zones[0].length), "4");  // zone 1 has no "3"
    EXPECT_EQ(selected_item(zones[1].length), "3");
    // A non-numeric length selects "0", the first item.
    EXPECT_EQ(selected_item(zones[2].length), "0");
    // 2.9 selects "2", so a fractional length is cut down, not rounded.
    EXPECT_EQ(selected_item(zones[3].length), "2");
    // A length past the list's end selects its last item, "40".
    EXPECT_EQ(selected_item(zones[4].length), "40");
    // An empty select and an upper-case "YES" both leave a zone unchecked.
    EXPECT_FALSE(controls.checked(zones[0].select));
    EXPECT_FALSE(controls.checked(zones[2].select));
    EXPECT_TRUE(controls.checked(zones[1].with_prefix));
    EXPECT_TRUE(controls.checked(zones[0].without_prefix));  // no "Prefix" key
    // A negative kind leaves the list with no selection at all.
    EXPECT_EQ(controls.selected_index(zones[0].kind), -1);
    EXPECT_EQ(selected_item(zones[1].kind), gbk("易读字符"));  // clamped to the last kind
    EXPECT_EQ(controls.selected_index(zones[2].kind), -1);
    EXPECT_EQ(controls.text(zones[3].prefix), gbk("批次"));
    // The 12000-character stored prefix is cut to 10239 characters in the control.
    EXPECT_EQ(controls.text(zones[4].prefix), std::string(10239, 'p'));

    // Loading only read them: the blanks, the quotes and the long value stay as stored.
    EXPECT_TRUE(read_file(file.path) == stored);
}

TEST_F(SettingsTest, EachSaveHandlerWritesItsOneKey) {
    load_stored_settings(controls, file);
    // These changes come before any event, so each handler below stores the state it finds, not
    // the default.
    controls.set_selected_index("erquchang", 7);
    controls.set_selected_index(control::letter_case_list, 0);
    controls.set_checked("选择框5", false);
    controls.texts["sanquzhui"] = gbk("前缀");
    const struct {
        std::string_view control;
        ControlEvent event;
        const char* section;
        const char* key;
        std::string value;
    } cases[] = {
        {"选择框5", ControlEvent::Clicked, "part5", "select", "no"},
        {"选择框1", ControlEvent::Clicked, "part1", "select", "yes"},
        {"erquchang", ControlEvent::ItemSelected, "part2", "long", "7"},
        {"wuqulei", ControlEvent::ItemSelected, "part5", "type", "0"},
        {control::letter_case_list, ControlEvent::ItemSelected, "Thelettertype", "type", "0"},
        {"sanquzhui", ControlEvent::TextChanged, "part3", "PrefixContent", gbk("前缀")},
        {"siquyqz", ControlEvent::Clicked, "part4", "Prefix", "yes"},
        {"siquwqz", ControlEvent::Clicked, "part4", "Prefix", "no"},
        {control::connector_off, ControlEvent::Clicked, "Connector", "Connect", "no"},
        {control::connector_on, ControlEvent::Clicked, "Connector", "Connect", "yes"},
        {control::sequence_off, ControlEvent::Clicked, "Sequence", "Seq", "no"},
        {control::sequence_on, ControlEvent::Clicked, "Sequence", "Seq", "yes"},
        {control::secure_random, ControlEvent::Clicked, "Options", "SecureRandom", "yes"},
        {control::check_character, ControlEvent::Clicked, "Options", "CheckCharacter", "no"},
        {control::file_format, ControlEvent::ItemSelected, "Options", "FileFormat", "txt"},
    };
    // Each expected file is the previous bytes with just that one key set, so a handler that wrote
    // a second key, or reordered the file, would fail.
    for (const auto& c : cases) {
        const std::string before = read_file(file.path);
        raise(c.control, c.event);
        EXPECT_EQ(read_file(file.path),
                  platform::set_profile_value(before, c.section, c.key, c.value))
            << c.control;
    }
}

// Only a stored "no" gives the predictable exact mode; a missing key or a typo stays secure.
TEST_F(SettingsTest, SecureRandomIsOffOnlyForAStoredNo) {
    const struct {
        const char* stored;
        bool on;
    } cases[] = {{"", true},
                 {"[Options]\r\nCheckCharacter=yes\r\n", true},
                 {"[Options]\r\nSecureRandom=yes\r\n", true},
                 {"[Options]\r\nSecureRandom=Yes\r\n", true},
                 {"[Options]\r\nSecureRandom=no\r\n", false},
                 {"[options]\r\nsecurerandom=no\r\n", false}};
    // A fresh window for each case keeps one case's checks from carrying into the next.
    for (const auto& c : cases) {
        write_file(file.path, c.stored);
        testing::FakeControls window = testing::fake_window();
        load_stored_settings(window, file);
        EXPECT_EQ(window.checked(control::secure_random), c.on) << c.stored;
    }
    // Unchecking and then clicking stores "no", the one value that turns the secure mode off at
    // the next load.
    controls.set_checked(control::secure_random, false);
    raise(control::secure_random, ControlEvent::Clicked);
    EXPECT_EQ(platform::find_profile_value(read_file(file.path), "Options", "SecureRandom"), "no");
}

// The file format is stored as a word, so the list may grow without changing what is stored.
TEST_F(SettingsTest, TheFileFormatIsStoredAsAWord) {
    const struct {
        const char* stored;
        std::string item;
    } cases[] = {{"", "txt"},
                 {"[Options]\r\nFileFormat=csv\r\n", "csv"},
                 {"[Options]\r\nFileFormat=csv-utf8\r\n", "csv UTF-8"},
                 {"[Options]\r\nFileFormat=txt\r\n", "txt"},
                 {"[Options]\r\nFileFormat=xlsx\r\n", testing::gbk("Excel 表格")},
                 {"[Options]\r\nFileFormat=ods\r\n", "txt"},
                 {"[Options]\r\nFileFormat=1\r\n", "txt"}};
    for (const auto& c : cases) {
        write_file(file.path, c.stored);
        testing::FakeControls window = testing::fake_window();
        load_stored_settings(window, file);
        EXPECT_EQ(window.item_text(control::file_format, window.selected_index(control::file_format)),
                  c.item)
            << c.stored;
        // The key's position, npos when it is absent, must match the stored text, so loading
        // neither adds the key nor moves it.
        EXPECT_EQ(read_file(file.path).find("FileFormat="), std::string(c.stored).find("FileFormat="))
            << "loading writes nothing back";
    }
    // Index 0 comes last so the round trip ends back on "txt" and shows that the first item is
    // stored as a word too.
    for (const auto& [index, word] : {std::pair{1, "csv"}, {2, "csv-utf8"}, {3, "xlsx"}, {0, "txt"}}) {
        controls.set_selected_index(control::file_format, index);
        raise(control::file_format, ControlEvent::ItemSelected);
        EXPECT_EQ(platform::find_profile_value(read_file(file.path), "Options", "FileFormat"), word);
    }
}

TEST_F(SettingsTest, ClearedTextStaysClearedAtTheNextStart) {
    load_stored_settings(controls, file);
    // set_text fires the save handler, so the empty value is stored instead of the key being
    // dropped, and the next load shows empty rather than "ok".
    controls.set_text(control::sequence_prefix, "");
    testing::FakeControls next = testing::fake_window();
    load_stored_settings(next, file);
    EXPECT_EQ(next.text(control::sequence_prefix), "");
}

TEST_F(SettingsTest, FailedSavesAreShownAndWrittenWithTheNextGoodSave) {
    // A folder where set.ini should be makes every save fail, from the first start on.
    std::filesystem::create_directory(file.path);
    // Defaults still fill the controls even though their first-start write fails.
    load_stored_settings(controls, file);
    EXPECT_EQ(controls.text(control::quantity), "1000");
    // The status names the path and says that it is a folder.
    EXPECT_EQ(controls.status, gbk("设置未保存：") + file.path + gbk("（这是一个文件夹）"));

    controls.status.clear();
    controls.set_checked("选择框2", false);
    raise("选择框2", ControlEvent::Clicked);
    // The click's save fails as well, and its status begins with the same words.
    EXPECT_EQ(controls.status.substr(0, gbk("设置未保存：").size()), gbk("设置未保存："));

    // Space again: the next save writes every key the failed ones left behind.
    std::filesystem::remove(file.path);
    controls.set_checked(control::sequence_off, true);
    // The one successful save writes the pending click from before, the default text keys from the
    // failed first start and this change.
    raise(control::sequence_off, ControlEvent::Clicked);
    const std::string stored = read_file(file.path);
    EXPECT_EQ(platform::find_profile_value(stored, "part2", "select"), "no");
    EXPECT_EQ(platform::find_profile_value(stored, "Sequence", "Seq"), "no");
    EXPECT_EQ(platform::find_profile_value(stored, "GenerationNumber", "Number"), "1000");
    EXPECT_EQ(platform::find_profile_value(stored, "part5", "PrefixContent"), "Prefix");
    // Nothing is left waiting once a save succeeds.
    EXPECT_TRUE(file.unsaved.empty());
}

}  // namespace
}  // namespace marvanel
