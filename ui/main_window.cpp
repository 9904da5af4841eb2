// SPDX-License-Identifier: MIT
#include "ui/main_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QUrl>

#include "core/control_names.h"
#include "platform/local_clock.h"
#include "platform/tick_counter.h"
#include "run/code_file.h"
#include "run/run_generation.h"
#include "settings/settings_sync.h"
#include "ui/gbk_text.h"
#include "ui/integer_entry.h"
#include "ui/list_style.h"
#include "ui/window_layout.h"

namespace marvanel::ui {
namespace {

// Client area of the designed 728 x 341 frame; the window manager adds its own frame.
constexpr int client_width = 722;
constexpr int client_height = 312;

QString from_utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QLabel* make_link(const QString& text, QWidget* parent) {
    // The project's README, shipped beside the program.
    const QUrl target = QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + "/README.md");
    auto* link = new QLabel(
        QStringLiteral("<a href=\"%1\">%2</a>").arg(target.toString(QUrl::FullyEncoded), text),
        parent);
    link->setOpenExternalLinks(true);
    return link;
}

QLineEdit* make_edit_box(const ControlSpec& layout, const QString& text, QWidget* parent) {
    auto* box = new QLineEdit(text, parent);
    box->setValidator(new EditBoxValidator(box));
    if (layout.kind == ControlKind::IntegerEntry) make_integer_entry(box);
    return box;
}

QComboBox* make_list(const ControlSpec& layout, QWidget* parent) {
    auto* list = new QComboBox(parent);
    for (std::string_view item : layout.items) list->addItem(from_utf8(item));
    list->setEditable(layout.kind == ControlKind::EditableList);
    list->setInsertPolicy(QComboBox::NoInsert);  // typed text never becomes an item
    list->setCurrentIndex(-1);
    return list;
}

QWidget* make_widget(const ControlSpec& layout, QWidget* parent) {
    const QString text = from_utf8(layout.text);
    switch (layout.kind) {
        case ControlKind::GroupBox:
            return new QGroupBox(parent);
        case ControlKind::Label: {
            auto* label = new QLabel(text, parent);
            label->setTextFormat(Qt::PlainText);
            return label;
        }
        case ControlKind::Link:
            return make_link(text, parent);
        case ControlKind::EditBox:
        case ControlKind::IntegerEntry:
            return make_edit_box(layout, text, parent);
        case ControlKind::List:
        case ControlKind::EditableList:
            return make_list(layout, parent);
        case ControlKind::RadioButton:
            return new QRadioButton(text, parent);
        case ControlKind::CheckBox: {
            auto* box = new QCheckBox(text, parent);
            box->setChecked(true);  // every zone starts selected
            return box;
        }
        case ControlKind::PushButton:
            return new QPushButton(text, parent);
    }
    return nullptr;
}

}  // namespace

MainWindow::MainWindow(RandomSource& random, ShellOpen shell_open, QWidget* parent)
    : QWidget(parent), random_(random), shell_open_(std::move(shell_open)) {
    setWindowTitle(from_utf8(window_caption));
    // Close button and system menu only: no minimise, no maximise, no resizing.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(client_width, client_height);
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(12);
    setFont(font);
    build_controls();
    bind_save_handlers();
    bind_actions();
}

QWidget* MainWindow::widget(std::string_view name) const {
    const auto it = widgets_.find(name);
    return it == widgets_.end() ? nullptr : it->second;
}

void MainWindow::build_controls() {
    for (const ControlSpec& layout : window_controls()) {
        QWidget* parent = layout.parent.empty() ? this : widget(layout.parent);
        QWidget* created = make_widget(layout, parent);
        created->setObjectName(from_utf8(layout.name));
        created->setGeometry(layout.x, layout.y, layout.width, layout.height);
        widgets_.emplace(layout.name, created);
    }
    // Made after the controls, so as their sibling it is deleted after them.
    auto* list_style = new ListStyle(12);
    list_style->setParent(this);
    for (const ControlSpec& layout : window_controls()) {
        if (auto* list = qobject_cast<QComboBox*>(widget(layout.name))) list->setStyle(list_style);
    }
    // "不区分大小写" is wider than the letter-case field at the window's font size.
    QFont small = font();
    small.setPixelSize(10);
    widget(control::letter_case_list)->setFont(small);
}

void MainWindow::bind_save_handlers() {
    for (const SaveHandler& handler : save_handlers()) {
        QWidget* target = widget(handler.control);
        const auto save = [this, &handler] {
            if (settings_) run_save_handler(handler, controls_, *settings_);
        };
        switch (handler.event) {
            case ControlEvent::TextChanged:
                connect(qobject_cast<QLineEdit*>(target), &QLineEdit::textChanged, this, save);
                break;
            case ControlEvent::ItemSelected:
                connect(qobject_cast<QComboBox*>(target), &QComboBox::activated, this, save);
                break;
            case ControlEvent::Clicked:
                connect(qobject_cast<QAbstractButton*>(target), &QAbstractButton::clicked, this,
                        save);
                break;
        }
    }
}

void MainWindow::bind_actions() {
    const auto button = [this](std::string_view name) {
        return qobject_cast<QPushButton*>(widget(name));
    };
    connect(button(control::generate_button), &QPushButton::clicked, this, &MainWindow::generate);
    connect(button(control::browse_button), &QPushButton::clicked, this, &MainWindow::browse);
    connect(qobject_cast<QComboBox*>(widget(control::connector_list)), &QComboBox::activated, this,
            &MainWindow::pick_connector);
}

void MainWindow::on_created(const std::string& run_dir) {
    run_dir_ = run_dir;
    settings_ = settings_file_in(run_dir);
    load_settings_into_window(controls_, *settings_);
}

void MainWindow::pick_connector() {
    const int index = controls_.selected_index(control::connector_list);
    controls_.set_text(control::connector_text,
                       controls_.item_text(control::connector_list, index));
}

RunEnvironment MainWindow::run_environment() {
    RunServices services;
    services.tick = platform::tick_count_ms;
    services.now = platform::read_local_clock;
    services.shell_open = shell_open_;
    return RunEnvironment{controls_, run_dir_, random_, std::move(services)};
}

void MainWindow::generate() {
    RunEnvironment env = run_environment();
    run_generation(env);
}

void MainWindow::browse() {
    RunEnvironment env = run_environment();
    open_data_folder(env);
}

void MainWindow::center_on_screen() {
    if (const QScreen* screen = this->screen()) {
        move(screen->availableGeometry().center() - frameGeometry().center() + pos());
    }
}

}  // namespace marvanel::ui
