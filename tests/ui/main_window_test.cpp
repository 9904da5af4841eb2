// SPDX-License-Identifier: MIT
#include <QAbstractItemView>
#include <QDateEdit>
#include <QDialog>
#include <QTimer>
#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTranslator>
#include <QWidget>
#include <filesystem>
#include <regex>

#include "core/control_names.h"
#include "platform/profile_text.h"
#include "platform/workbook_reader.h"
#include "registry/open_register.h"
#include "tests/support/first_start_file.h"
#include "tests/support/gbk.h"
#include "tests/ui/window_fixture.h"
#include "ui/qt_chinese.h"
#include "ui/window_layout.h"

namespace marvanel {
namespace {

using testing::gbk;
using testing::WindowTest;

// The first start writes the default set.ini and fills every control from it.
TEST_F(WindowTest, FirstStartShowsTheDefaults) {
    start();
    EXPECT_EQ(set_ini(), testing::first_start_file);
    EXPECT_EQ(window->windowTitle(), "Marvanelv1.0");
    EXPECT_EQ(list("组合框1")->currentText(), "不区分大小写");
    // The connector list starts with no item chosen, so its index is -1.
    EXPECT_EQ(list("组合框2")->currentIndex(), -1);
    EXPECT_EQ(list("yiquchang")->currentText(), "5");
    // The first zone's length list shows 5, each other zone's shows 4.
    for (const auto& zone : control::zones) {
        if (zone.length != "yiquchang") {
            EXPECT_EQ(list(zone.length)->currentText(), "4");
        }
        EXPECT_EQ(list(zone.kind)->currentText(), "数字");
        EXPECT_TRUE(button(zone.select)->isChecked());
        EXPECT_TRUE(button(zone.without_prefix)->isChecked());
        EXPECT_FALSE(button(zone.with_prefix)->isChecked());
        EXPECT_EQ(edit(zone.prefix)->text(), "Prefix");
    }
    EXPECT_TRUE(button("xulieyes")->isChecked());
    EXPECT_TRUE(button("youlianjiefu")->isChecked());
    EXPECT_TRUE(button(control::secure_random)->isChecked());  // unguessable unless asked
    EXPECT_EQ(edit("生成数量")->text(), "1000");
    EXPECT_EQ(get<QLabel>("zhuangtai")->text(), "");
    // Only the close button is offered, and equal minimum and maximum sizes keep the window at one
    // size.
    EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(window->windowFlags() &
                 (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
}

// Each spec is checked for name, geometry and parent; an empty parent name means the window
// itself.
TEST_F(WindowTest, ControlsHaveTheirNamesPlacesAndLists) {
    start();
    for (const ui::ControlSpec& layout : ui::window_controls()) {
        QWidget* widget = window->widget(layout.name);
        ASSERT_NE(widget, nullptr) << layout.name;
        EXPECT_EQ(widget->objectName().toStdString(), layout.name);
        EXPECT_EQ(widget->geometry(), QRect(layout.x, layout.y, layout.width, layout.height))
            << layout.name;
        const QWidget* parent =
            layout.parent.empty() ? window.get() : window->widget(layout.parent);
        EXPECT_EQ(widget->parentWidget(), parent) << layout.name;
    }
    QComboBox* zone1 = list("yiquchang");
    // Item 3 of the first zone's list reads 4, so that list starts at 1; the second zone's list
    // holds one item more.
    ASSERT_EQ(zone1->count(), 40);
    EXPECT_EQ(zone1->itemText(3), "4");
    EXPECT_EQ(list("erquchang")->count(), 41);
    QComboBox* connectors = list("组合框2");
    QString all;
    for (int i = 0; i < connectors->count(); ++i) all += connectors->itemText(i);
    // The items in order, 31 in all: index 1 is ~, index 9 is the backslash and index 30 is the
    // space, the indices the connector cases below use.
    EXPECT_EQ(all, "&~}|{`_^]\\[@?>=<;:/.-,+*)('%$# ");
}

// Stored values are list indices. long=3 shows 4 in the first zone, whose list starts at 1, but 3
// in the second zone. long=99 lands on 40, and type=-1 leaves the kind list with no item chosen.
// The sequence prefix is stored in GBK.
TEST_F(WindowTest, StoredSettingsAreRestoredIntoEveryControl) {
    testing::write_file(
        dir / "set.ini",
        "[Thelettertype]\r\ntype=1\r\n[GenerationNumber]\r\nNumber=25\r\n"
        "[Connector]\r\nContent=~\r\nConnect=no\r\n"
        "[Sequence]\r\nSeq=no\r\nPrefixContent=" +
            gbk("批") +
            "\r\nstart=-3\r\n"
            "[part1]\r\nselect=no\r\nlong=3\r\ntype=2\r\nPrefixContent=A\r\nPrefix=yes\r\n"
            "[part2]\r\nlong=3\r\ntype=1\r\n[part5]\r\nlong=99\r\ntype=-1\r\n");
    start();
    EXPECT_EQ(list("组合框1")->currentText(), "大写");
    EXPECT_EQ(edit("生成数量")->text(), "25");
    EXPECT_EQ(edit("编辑框3")->text(), "~");
    EXPECT_TRUE(button("wulianjiefu")->isChecked());
    EXPECT_TRUE(button("xulieno")->isChecked());
    EXPECT_EQ(edit("编辑框1")->text(), "批");
    EXPECT_EQ(edit("编辑框2")->text(), "-3");
    EXPECT_FALSE(button("选择框1")->isChecked());
    EXPECT_EQ(list("yiquchang")->currentText(), "4");
    EXPECT_EQ(list("yiqulei")->currentText(), "数字+字母");
    EXPECT_EQ(edit("yiquzhui")->text(), "A");
    EXPECT_TRUE(button("yiquyqz")->isChecked());
    EXPECT_FALSE(button("yiquwqz")->isChecked());
    EXPECT_EQ(list("erquchang")->currentText(), "3");
    EXPECT_EQ(list("erqulei")->currentText(), "字母");
    EXPECT_EQ(list("wuquchang")->currentText(), "40");
    EXPECT_EQ(list("wuqulei")->currentIndex(), -1);
}

// Each case takes a snapshot of set.ini, acts, and expects the snapshot with just its one key set.
// The cases run in order on one window, so the second click on 选择框5 turns it back on, and a
// repeated radio click stores its value again.
TEST_F(WindowTest, ClickingAControlWritesExactlyItsKey) {
    start();
    const struct {
        const char* name;
        std::function<void()> act;
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"check_box_off", [this] { QTest::mouseClick(button("选择框5"), Qt::LeftButton); }, "part5",
         "select", "no"},
        {"check_box_on", [this] { QTest::mouseClick(button("选择框5"), Qt::LeftButton); }, "part5",
         "select", "yes"},
        {"radio_with_prefix", [this] { QTest::mouseClick(button("siquyqz"), Qt::LeftButton); },
         "part4", "Prefix", "yes"},
        {"radio_again_stores_again",
         [this] { QTest::mouseClick(button("siquyqz"), Qt::LeftButton); }, "part4", "Prefix",
         "yes"},
        {"radio_sequence_off", [this] { QTest::mouseClick(button("xulieno"), Qt::LeftButton); },
         "Sequence", "Seq", "no"},
        {"radio_connector_off",
         [this] { QTest::mouseClick(button("wulianjiefu"), Qt::LeftButton); }, "Connector",
         "Connect", "no"},
        {"length_list_pick", [this] { QTest::keyClick(list("sanquchang"), Qt::Key_Down); }, "part3",
         "long", "5"},
        {"kind_list_pick", [this] { QTest::keyClick(list("yiqulei"), Qt::Key_Down); }, "part1",
         "type", "1"},
        {"letter_case_pick", [this] { QTest::keyClick(list("组合框1"), Qt::Key_Up); },
         "Thelettertype", "type", "1"},
        {"typing_a_prefix", [this] { QTest::keyClicks(edit("erquzhui"), "X"); }, "part2",
         "PrefixContent", "PrefixX"},
    };
    // set_profile_value on the snapshot builds the expected file, so any other key written, or one
    // left unwritten, makes the comparison fail.
    for (const auto& c : cases) {
        const std::string before = set_ini();
        c.act();
        EXPECT_EQ(set_ini(), platform::set_profile_value(before, c.section, c.key, c.value))
            << c.name;
    }
    // The radio's partner was cleared by the click.
    EXPECT_FALSE(button("siquwqz")->isChecked());
}

// The file is emptied after start so only the re-picked key shows; choosing the item already
// current from the popup still writes type=0.
TEST_F(WindowTest, PickingTheSameListItemStoresItAgain) {
    start();
    testing::write_file(dir / "set.ini", "");
    QComboBox* kind = list("wuqulei");
    kind->showPopup();
    QTest::keyClick(kind->view(), Qt::Key_Return);  // picks the item already shown
    EXPECT_EQ(set_ini(), "[part5]\r\ntype=0\r\n");
}

// A pick writes its connector into the edit and stores it as Content.
TEST_F(WindowTest, ConnectorPickReplacesTheTextAndStoresIt) {
    start();
    QComboBox* connectors = list("组合框2");
    const struct {
        int index;
        const char* expected;
    } cases[] = {{1, "~"}, {30, " "}, {9, "\\"}};
    for (const auto& c : cases) {
        connectors->setCurrentIndex(c.index);
        emit connectors->activated(c.index);
        EXPECT_EQ(edit("编辑框3")->text().toStdString(), c.expected);
        EXPECT_EQ(platform::find_profile_value(set_ini(), "Connector", "Content"),
                  std::string(c.expected) == " " ? "" : c.expected);  // a blank reads back trimmed
        EXPECT_NE(set_ini().find(std::string("Content=") + c.expected + "\r\n"), std::string::npos);
    }
    // With the connector turned off, a pick still replaces the text but leaves the off button
    // checked.
    QTest::mouseClick(button("wulianjiefu"), Qt::LeftButton);
    connectors->setCurrentIndex(1);
    emit connectors->activated(1);
    EXPECT_EQ(edit("编辑框3")->text(), "~");
    EXPECT_TRUE(button("wulianjiefu")->isChecked());
}

// The window must be active for the focus changes below to deliver focus-out events, which rewrite
// the text.
TEST_F(WindowTest, IntegerEntryFiltersKeysAndRewritesOnFocusLoss) {
    start();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Typed keys are filtered: non-digits are dropped, and 编辑框2 also takes a minus sign. Leaving
    // rewrites the text: 0 becomes empty, 99999999999 clamps to 2147483647, and 12-3 keeps its
    // leading 12. Pasted text is not filtered but is still rewritten on leaving: abc empties, and
    // "  42x" becomes 42.
    const struct {
        const char* box;
        QString typed;
        QString pasted;
        QString shown;  // after typing or pasting
        QString after_leaving;
    } cases[] = {
        {"生成数量", "12a3", {}, "123", "123"},
        {"生成数量", "0", {}, "0", ""},
        {"生成数量", "99999999999", {}, "99999999999", "2147483647"},
        {"编辑框2", "12-3", {}, "12-3", "12"},
        {"编辑框2", "-5", {}, "-5", "-5"},
        {"编辑框2", "x-y9", {}, "-9", "-9"},
        {"生成数量", {}, "abc", "abc", ""},
        {"生成数量", {}, "  42x", "  42x", "42"},
    };
    for (const auto& c : cases) {
        QLineEdit* box = edit(c.box);
        box->setFocus();
        box->clear();
        if (!c.typed.isEmpty()) QTest::keyClicks(box, c.typed);
        if (!c.pasted.isEmpty()) box->insert(c.pasted);  // as a paste: not filtered
        EXPECT_EQ(box->text(), c.shown) << c.box << " " << c.typed.toStdString();
        edit("编辑框1")->setFocus();
        EXPECT_EQ(box->text(), c.after_leaving) << c.box << " " << c.typed.toStdString();
    }
    // The last case left 42 in the quantity box, and that is the value stored.
    EXPECT_EQ(platform::find_profile_value(set_ini(), "GenerationNumber", "Number"), "42");
}

// Key events carrying the text are sent by hand, since keyClicks cannot type these characters: the
// GBK character is accepted and the emoji refused.
TEST_F(WindowTest, TextsGbkCannotHoldAndLineBreaksAreRefusedAtInput) {
    start();
    QLineEdit* prefix = edit("yiquzhui");
    prefix->setFocus();
    // The cursor is moved to the end so accepted text lands after Prefix.
    prefix->setCursorPosition(static_cast<int>(prefix->text().size()));
    for (const QString& typed : {QString::fromUtf8("批"), QString::fromUtf8("😀")}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed);
        QApplication::sendEvent(prefix, &press);
    }
    prefix->insert(QString::fromUtf8("ok😀"));           // a paste holding an emoji is refused whole
    prefix->insert(QString::fromUtf8("two\r\nlines"));  // so is one holding a line break
    EXPECT_EQ(prefix->text(), QString::fromUtf8("Prefix批"));
    EXPECT_EQ(platform::find_profile_value(set_ini(), "part1", "PrefixContent"),
              "Prefix" + gbk("批"));
}

// Each line is ok, four sequence digits, a dash, five digits and four dash-and-four-digit groups,
// then CRLF: 2 + 4 + 1 + 5 + 20 + 2 = 34 bytes. Sequence numbers run from 1000 to 1999, so the
// counter ends at 2000.
TEST_F(WindowTest, GenerateWritesTheCodeFileAndReports) {
    start();
    QTest::mouseClick(button("按钮1"), Qt::LeftButton);
    ASSERT_TRUE(wait_for_run_end());
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "data"))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(std::regex_match(files[0].filename().string(),
                                 std::regex("key\\d{4}年\\d{1,2}月\\d{1,2}日.*\\.txt")));
    const std::string bytes = testing::read_file(files[0].string());
    const std::regex line("ok(\\d{4})-\\d{5}(-\\d{4}){4}\r\n");
    int expected = 1000;
    for (std::sregex_iterator it(bytes.begin(), bytes.end(), line), end; it != end; ++it) {
        EXPECT_EQ(std::stoi((*it)[1]), expected++);
    }
    EXPECT_EQ(expected, 2000);
    EXPECT_EQ(bytes.size(), 1000u * 34);
    const QString status = get<QLabel>("zhuangtai")->text();
    EXPECT_TRUE(QRegularExpression("^生成1000个防伪码，耗时：\\d+秒。 .+$").match(status).hasMatch())
        << status.toStdString();
    // The desktop is asked to open exactly the new file.
    EXPECT_EQ(opened, std::vector<std::string>{files[0].string()});
}

// Registering is on by default, so the first run becomes batch 1; clearing the box stores
// Register=no, and the next run adds no batch.
TEST_F(WindowTest, RunsRegisterUntilTheBoxIsClearedWhichIsThenStored) {
    start();
    const auto status = [&] { return get<QLabel>(control::status)->toolTip().toStdString(); };
    ASSERT_TRUE(button(control::register_codes)->isChecked());
    edit("生成数量")->setText("3");
    QTest::mouseClick(button("按钮1"), Qt::LeftButton);
    ASSERT_TRUE(wait_for_run_end());
    EXPECT_NE(status().find("批次 1。"), std::string::npos) << status();
    ASSERT_EQ(opened.size(), 1u);
    {
        auto reg = registry::open_or_make_register(dir / "codes.db");
        const std::string bytes = testing::read_file(opened[0]);
        // The first code is the file's text up to its first carriage return, hashed with the
        // register's key before the lookup.
        const auto found = reg->look_up(reg->code_key().hash(bytes.substr(0, bytes.find('\r'))));
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->batch, 1);
    }

    const std::string before = set_ini();
    QTest::mouseClick(button(control::register_codes), Qt::LeftButton);
    EXPECT_EQ(set_ini(), platform::set_profile_value(before, "Options", "Register", "no"));
    QTest::mouseClick(button("按钮1"), Qt::LeftButton);
    ASSERT_TRUE(wait_for_run_end());
    EXPECT_EQ(status().find("批次"), std::string::npos) << status();
    EXPECT_EQ(registry::open_or_make_register(dir / "codes.db")->batches().size(), 1u);
}

// Browse creates the data folder if needed, then hands its path with a trailing slash to the
// desktop.
TEST_F(WindowTest, BrowseHandsTheDataFolderToTheDesktop) {
    start();
    QTest::mouseClick(button("按钮2"), Qt::LeftButton);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "data"));
    EXPECT_EQ(opened, std::vector<std::string>{dir.path() + "/data/"});
}

// Nothing the desktop is asked to open fails silently: the status names what it could not.
TEST_F(WindowTest, WhatTheDesktopCannotOpenShowsInTheStatus) {
    // Setting desktop_opens to false makes every open request fail.
    start();
    desktop_opens = false;
    const auto status = [&] { return get<QLabel>(control::status)->toolTip().toStdString(); };
    QTest::mouseClick(button("按钮2"), Qt::LeftButton);
    EXPECT_EQ(status(), "桌面无法打开：" + dir.path() + "/data/");

    // The link signal is emitted directly with an empty link; the help page's path is what the
    // status names.
    get<QLabel>("超级链接框1")->linkActivated(QString());
    EXPECT_TRUE(std::regex_match(status(), std::regex("桌面无法打开：.*help\\.zh_CN\\.html"))) << status();

    edit("生成数量")->setText("3");
    QTest::mouseClick(button("按钮1"), Qt::LeftButton);
    ASSERT_TRUE(wait_for_run_end());
    // For a finished run the status names the file by its path relative to the folder, after the
    // time and batch.
    EXPECT_TRUE(std::regex_match(status(), std::regex("生成3个防伪码，耗时：\\d+秒。 批次 \\d+。 "
                                                      "桌面无法打开：data/key.*\\.txt")))
        << status();
}

// The button stays disabled until a run has written a file, then opens that file's folder, given
// without a trailing slash.
TEST_F(WindowTest, TheFolderOfTheLastFileOpensFromTheStrip) {
    start();
    EXPECT_FALSE(button(ui::names::open_folder_button)->isEnabled());  // no file yet
    edit("生成数量")->setText("3");
    QTest::mouseClick(button("按钮1"), Qt::LeftButton);
    ASSERT_TRUE(wait_for_run_end());
    ASSERT_EQ(opened.size(), 1u);  // the file itself, small enough for the desktop
    EXPECT_TRUE(std::regex_match(get<QLabel>(control::status)->toolTip().toStdString(),
                                 std::regex("生成3个防伪码，耗时：\\d+秒。 批次 \\d+。 "
                                            "文件：data/key.*\\.txt")));
    ASSERT_TRUE(button(ui::names::open_folder_button)->isEnabled());
    QTest::mouseClick(button(ui::names::open_folder_button), Qt::LeftButton);
    EXPECT_EQ(opened.back(), dir.path() + "/data");
}

TEST_F(WindowTest, ACsvFileFromTheWindow) {
    // A stored check address makes the CSV carry a lookup column, with {code} replaced by each
    // code.
    testing::write_file(dir / "set.ini", "[Register]\r\nCheckUrl=https://e.cn/c/{code}\r\n");
    start();
    QComboBox* format = list(control::file_format);
    ASSERT_EQ(format->count(), 5);
    EXPECT_EQ(format->currentText(), "txt");
    format->setCurrentIndex(1);
    // activated is emitted by hand because setCurrentIndex alone does not emit it, and the choice
    // is stored only on activation.
    format->activated(1);
    EXPECT_EQ(platform::find_profile_value(set_ini(), "Options", "FileFormat"), "csv");
    edit("生成数量")->setText("2");
    QTest::mouseClick(button("按钮1"), Qt::LeftButton);
    ASSERT_TRUE(wait_for_run_end());
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "data"))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".csv");
    const std::string bytes = testing::read_file(files[0].string());
    // The two codes carry the sequence numbers 1000 and 1001, which the group 100([01]) matches;
    // the header is in GBK, and both rows belong to batch 1.
    const std::string code = "ok100([01])-\\d{5}(-\\d{4}){4}";
    EXPECT_TRUE(std::regex_match(bytes, std::regex(gbk("序号,防伪码,查询网址,批次") + "\r\n"
                                                   "1," + code + ",https://e.cn/c/" + code + ",1\r\n"
                                                   "2," + code + ",https://e.cn/c/" + code + ",1\r\n")))
        << bytes;
}

TEST_F(WindowTest, AnExcelWorkbookFromTheWindow) {
    start();
    QComboBox* format = list(control::file_format);
    EXPECT_EQ(format->itemText(3), "Excel 表格");
    format->setCurrentIndex(3);
    format->activated(3);
    EXPECT_EQ(platform::find_profile_value(set_ini(), "Options", "FileFormat"), "xlsx");
    edit("生成数量")->setText("2");
    QTest::mouseClick(button("按钮1"), Qt::LeftButton);
    ASSERT_TRUE(wait_for_run_end());
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "data"))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".xlsx");
    std::vector<std::string> codes;
    // Each row's second cell is collected; a returned value holds the reader's error text.
    const auto failed = platform::read_workbook_rows(
        files[0].string(), 4096,
        [&](const platform::WorkbookRow& row) { codes.push_back(row.cells.at(1)); });
    ASSERT_FALSE(failed) << *failed;
    // Three rows: the header, then the two codes, the second of which is numbered 1001.
    ASSERT_EQ(codes.size(), 3u);
    EXPECT_EQ(codes[0], "防伪码");
    EXPECT_TRUE(std::regex_match(codes[2], std::regex("ok1001-\\d{5}(-\\d{4}){4}"))) << codes[2];
}

TEST_F(WindowTest, LabelSheetsWithTheirAddressAndTheBatchsFactsFromTheStrip) {
    start();
    // No check address is stored until one is typed; each keystroke stores the text again.
    EXPECT_FALSE(platform::find_profile_value(set_ini(), "Register", "CheckUrl"));
    QTest::keyClicks(edit(control::check_url), "https://e.cn/c/{code}");
    EXPECT_EQ(platform::find_profile_value(set_ini(), "Register", "CheckUrl"),
              "https://e.cn/c/{code}");
    QComboBox* format = list(control::file_format);
    EXPECT_EQ(format->itemText(4), "PDF 标签");
    format->setCurrentIndex(4);
    format->activated(4);
    EXPECT_EQ(platform::find_profile_value(set_ini(), "Options", "FileFormat"), "pdf");

    // The dialog: a product typed, the date left as today's, then OK.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>("chanpinmingcheng")->setText("绿茶 500g");
        EXPECT_EQ(dialog->findChild<QDateEdit*>("shengchanriqi")->date(), QDate::currentDate());
        dialog->accept();
    });
    QTest::mouseClick(button(ui::names::batch_button), Qt::LeftButton);
    // The product is stored in GBK. The date is left out of set.ini because it was not touched,
    // yet the batch below still records today's date.
    EXPECT_EQ(platform::find_profile_value(set_ini(), "Batch", "Product"), gbk("绿茶 500g"));
    EXPECT_FALSE(platform::find_profile_value(set_ini(), "Batch", "MadeOn"))
        << "an untouched date is not stored";

    edit("生成数量")->setText("3");
    QTest::mouseClick(button("按钮1"), Qt::LeftButton);
    ASSERT_TRUE(wait_for_run_end());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].ends_with(".pdf")) << opened[0];
    EXPECT_TRUE(testing::read_file(opened[0]).starts_with("%PDF-"));
    const std::vector<registry::Batch> batches =
        registry::open_or_make_register(dir / "codes.db")->batches();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].facts.product, "绿茶 500g");
    EXPECT_EQ(batches[0].facts.made_on,
              QDate::currentDate().toString("yyyy-MM-dd").toStdString());
    EXPECT_EQ(batches[0].lines, 3);

    // A wrong address refuses the next run, and says so.
    edit(control::check_url)->setText("https://e.cn/c/{CODE}");
    QTest::mouseClick(button("按钮1"), Qt::LeftButton);
    ASSERT_TRUE(wait_for_run_end());
    EXPECT_NE(get<QLabel>(control::status)->toolTip().indexOf("{CODE}"), -1);
    EXPECT_EQ(registry::open_or_make_register(dir / "codes.db")->batches().size(), 1u);
}

// Every caption must show whole in its control: the ink of its text fits the room the
// style leaves for it.
TEST_F(WindowTest, EveryTextFitsItsControl) {
    start();
    // The ink width runs from the text's start to the right edge of its tight bounding box, plus
    // one pixel; an empty text needs no room.
    const auto ink_width = [](const QFontMetrics& metrics, const QString& text) {
        return text.isEmpty() ? 0 : metrics.tightBoundingRect(text).right() + 1;
    };
    for (const ui::ControlSpec& layout : ui::window_controls()) {
        QWidget* widget = window->widget(layout.name);
        const QFontMetrics metrics(widget->font());
        const QStyle* style = widget->style();
        int room = widget->width();
        int needed = 0;
        // A label's room is its contents rectangle, and its needed width comes from the layout's
        // text rather than the label's.
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            room = label->contentsRect().width();
            needed = ink_width(
                metrics,
                QString::fromUtf8(layout.text.data(), static_cast<qsizetype>(layout.text.size())));
        } else if (auto* push = qobject_cast<QPushButton*>(widget)) {
            // A push button loses its margin on both sides.
            room -= 2 * style->pixelMetric(QStyle::PM_ButtonMargin);
            needed = ink_width(metrics, push->text());
        } else if (auto* box = qobject_cast<QAbstractButton*>(widget)) {
            const bool radio = qobject_cast<QRadioButton*>(widget) != nullptr;
            // Check and radio buttons lose their indicator width and the spacing between indicator
            // and caption.
            room -= style->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorWidth
                                             : QStyle::PM_IndicatorWidth) +
                    style->pixelMetric(radio ? QStyle::PM_RadioButtonLabelSpacing
                                             : QStyle::PM_CheckBoxLabelSpacing);
            needed = ink_width(metrics, box->text());
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            // A combo box must fit its widest item, checked against the style's edit field less a
            // four-pixel allowance.
            for (int i = 0; i < combo->count(); ++i) {
                needed = std::max(needed, ink_width(metrics, combo->itemText(i)));
            }
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.editable = combo->isEditable();
            room = style
                       ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField,
                                        combo)
                       .width() -
                   4;
        }
        EXPECT_LE(needed, room) << layout.name;
        // Group boxes are left out of the height check; every other control must be at least one
        // line of its font tall.
        if (!qobject_cast<QGroupBox*>(widget)) {
            EXPECT_GE(widget->height(), metrics.height()) << layout.name;
        }
    }
}

// The full status is set in GBK; the label shows it elided with a trailing ellipsis within its
// width, while the tooltip keeps the whole text.
TEST_F(WindowTest, ALongStatusEndsInAnEllipsisAndShowsWholeOnHover) {
    start();
    const std::string whole = "已停止：已生成 2147483647 个防伪码，耗时：12345秒。 文件：" +
                              dir.path() + "/data/key2026年12月13日13时40分54秒.txt";
    window->controls().set_status(testing::gbk(whole));
    const auto* label = get<QLabel>(control::status);
    EXPECT_EQ(label->toolTip(), QString::fromStdString(whole));
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
    EXPECT_TRUE(label->text().startsWith(QString::fromUtf8("已停止：已生成 2147483647 个防伪码")));
}

// Qt's own dialogs speak Chinese beside the window: the About box's button reads 确定.
TEST(QtChinese, QtsOwnButtonsReadChinese) {
    // The translator must outlive its installation, and it is removed afterwards so later tests
    // translate nothing.
    QTranslator words;
    ASSERT_TRUE(ui::load_qt_chinese(words));
    QCoreApplication::installTranslator(&words);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), QString::fromUtf8("确定"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8("取消"));
    QCoreApplication::removeTranslator(&words);
}

// The version appears only in the link's tooltip, and the one action is reached through the
// context menu.
TEST_F(WindowTest, TheVersionShowsWithoutChangingTheTitle) {
    start();
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Marvanelv1.0"));
    EXPECT_EQ(get<QLabel>("超级链接框1")->toolTip(), QStringLiteral("Marvanel " MARVANEL_VERSION));
    ASSERT_EQ(window->actions().size(), 1);
    EXPECT_EQ(window->actions().front()->text(), QString::fromUtf8("关于 Marvanel"));
    EXPECT_EQ(window->contextMenuPolicy(), Qt::ActionsContextMenu);
}

}  // namespace
}  // namespace marvanel
