// SPDX-License-Identifier: MIT
#include "ui/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QUrl>

#include "core/control_names.h"
#include "core/read_generation_settings.h"
#include "platform/app_folders.h"
#include "platform/directory.h"
#include "platform/gbk_encoding.h"
#include "platform/paths.h"
#include "platform/secure_bytes.h"
#include "platform/settings_read.h"
#include "generation/batch_facts.h"
#include "generation/browse_action.h"
#include "generation/output_form.h"
#include "generation/report_words.h"
#include "generation/run_generation.h"
#include "generation/time_text.h"
#include "settings/settings_sync.h"
#include "ui/batch_facts_dialog.h"
#include "ui/double_click.h"
#include "ui/gbk_text.h"
#include "ui/integer_entry.h"
#include "ui/layout_preview.h"
#include "ui/list_style.h"
#include "ui/run_status.h"
#include "ui/window_layout.h"

namespace marvanel::ui {
namespace {

// Client area of the designed 728 x 341 frame; the window manager adds its own frame.
constexpr int client_width = 722;
// The last row of the strip, the check URL box at y 388 and 24 high, ends at 412, inside this
// height.
constexpr int client_height = 420;  // the first layout's 312, and the strip below it

// A run is watched ten times a second; its progress shows once it has lasted this long, so
// a short run does not flicker.
constexpr int watch_interval_ms = 100;
// Checked only on watch ticks, so the bar first appears on the first tick at or after 300 ms,
// somewhere between 300 and about 400 ms into a run.
constexpr auto progress_delay = std::chrono::milliseconds(300);

// The controls a run's settings come from; they rest while it runs.
bool is_option(ControlKind kind) {
    // These kinds are the ones disabled during a run and watched by the preview; group boxes,
    // labels, the link, push buttons and the progress bar are left alone.
    switch (kind) {
        case ControlKind::EditBox:
        case ControlKind::IntegerEntry:
        case ControlKind::List:
        case ControlKind::EditableList:
        case ControlKind::RadioButton:
        case ControlKind::CheckBox:
        case ControlKind::OptionBox:
            return true;
        default:
            return false;
    }
}

// Layout texts are decoded as UTF-8 here, while list items go through from_gbk in make_list; the
// two kinds of text take different decoders.
QString from_utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The Chinese help page: beside the program in its build folder, else where it is installed.
QString help_page_path() {
    const QString name = QStringLiteral("help.zh_CN.html");
    const QString beside = QCoreApplication::applicationDirPath() + "/" + name;
    if (QFile::exists(beside)) return beside;
    // The installed page is looked for at ../share/doc/marvanel beside the program's folder;
    // cleanPath resolves the "..".
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/doc/marvanel/" +
                           name);
}

QLabel* make_link(const QString& text, QWidget* parent) {
    // The href is a fully encoded file URL, so spaces and non-ASCII characters in the path
    // survive; open_home_link recomputes the path rather than reading it back from the label.
    const QUrl target = QUrl::fromLocalFile(help_page_path());
    auto* link = new QLabel(
        QStringLiteral("<a href=\"%1\">%2</a>").arg(target.toString(QUrl::FullyEncoded), text),
        parent);
    // Opened by the window, which shows a failure in the status line.
    link->setOpenExternalLinks(false);
    // MARVANEL_VERSION must be a string literal, since it is joined to the tooltip text at compile
    // time.
    link->setToolTip(QStringLiteral("Marvanel " MARVANEL_VERSION));
    return link;
}

QLineEdit* make_edit_box(const ControlSpec& layout, const QString& text, QWidget* parent) {
    auto* box = new QLineEdit(text, parent);
    // Every edit box gets a validator owned by the box itself; integer entries are then set up
    // further by make_integer_entry.
    box->setValidator(new EditBoxValidator(box));
    if (layout.kind == ControlKind::IntegerEntry) make_integer_entry(box);
    return box;
}

QComboBox* make_list(const ControlSpec& layout, QWidget* parent) {
    auto* list = new QComboBox(parent);
    for (std::string_view item : layout.items) list->addItem(from_gbk(Text(item)));
    list->setEditable(layout.kind == ControlKind::EditableList);
    list->setInsertPolicy(QComboBox::NoInsert);  // typed text never becomes an item
    // Starts with no item selected (index -1) until a value is chosen or set.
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
            // Plain text, so a label's text is never read as rich text markup.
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
        case ControlKind::CheckBox:
        case ControlKind::OptionBox: {
            auto* box = new QCheckBox(text, parent);
            // An OptionBox in the strip starts unchecked.
            box->setChecked(layout.kind == ControlKind::CheckBox);  // every zone starts selected
            return box;
        }
        case ControlKind::PushButton:
            return new QPushButton(text, parent);
        case ControlKind::ProgressBar: {
            auto* bar = new QProgressBar(parent);
            bar->setAlignment(Qt::AlignCenter);
            // Hidden until show_progress first shows it during a run.
            bar->hide();
            return bar;
        }
    }
    return nullptr;
}

}  // namespace

// preview_random_ draws from the platform's secure bytes, apart from the shared random_; building
// the controls comes first, because every binding step looks widgets up by name, and bind_preview
// comes last so its first preview sees controls already built and wired.
MainWindow::MainWindow(RandomSource& random, RunServices services, QWidget* parent)
    : QWidget(parent),
      random_(random),
      services_(std::move(services)),
      preview_random_(platform::fill_secure_bytes) {
    setWindowTitle(from_utf8(window_caption));
    // Close button and system menu only: no minimise, no maximise, no resizing.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(client_width, client_height);
    // The font is set on the window so every child inherits it; build_controls later shrinks one
    // list's font from this base.
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(12);
    setFont(font);
    build_controls();
    bind_save_handlers();
    bind_actions();
    bind_preview();
}

// WidgetMap compares with std::less<>, so a string_view is looked up without building a
// std::string.
QWidget* MainWindow::widget(std::string_view name) const {
    const auto it = widgets_.find(name);
    return it == widgets_.end() ? nullptr : it->second;
}

void MainWindow::build_controls() {
    for (const ControlSpec& layout : window_controls()) {
        // An empty parent means the window itself; any other parent must be an entry earlier in
        // window_controls, so that it is already in widgets_.
        QWidget* parent = layout.parent.empty() ? this : widget(layout.parent);
        QWidget* created = make_widget(layout, parent);
        created->setObjectName(from_utf8(layout.name));
        created->setGeometry(layout.x, layout.y, layout.width, layout.height);
        // emplace keeps the first widget when a name repeats; a later duplicate is left out of the
        // map.
        widgets_.emplace(layout.name, created);
    }
    // Made after the controls, so as their sibling it is deleted after them.
    auto* list_style = new ListStyle(12);
    // Parented to the window so that it is deleted with it; setStyle does not take ownership of a
    // style, and one style object serves every list.
    list_style->setParent(this);
    for (const ControlSpec& layout : window_controls()) {
        if (auto* list = qobject_cast<QComboBox*>(widget(layout.name))) list->setStyle(list_style);
    }
    // "不区分大小写" is wider than the letter-case field at the window's font size.
    QFont small = font();
    small.setPixelSize(10);
    // Pixel size 10 against the window's 12.
    widget(control::letter_case_list)->setFont(small);
}

void MainWindow::bind_save_handlers() {
    for (const SaveHandler& handler : save_handlers()) {
        QWidget* target = widget(handler.control);
        // The lambda holds handler by reference, so the entries save_handlers() returns must
        // outlive these connections; a change made before on_created has opened the settings file
        // is not saved.
        const auto save = [this, &handler] {
            if (settings_) run_save_handler(handler, controls_, *settings_);
        };
        switch (handler.event) {
            case ControlEvent::TextChanged:
                // textChanged fires for programmatic changes too, while activated and clicked fire
                // only on user action, so set_selected_index and set_checked never trigger a save.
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
    connect(button(names::generate_button), &QPushButton::clicked, this, &MainWindow::generate);
    take_double_click_as_one(button(names::generate_button));
    connect(button(names::browse_button), &QPushButton::clicked, this, &MainWindow::browse);
    connect(button(names::open_folder_button), &QPushButton::clicked, this,
            &MainWindow::open_output_folder);
    connect(button(names::batch_button), &QPushButton::clicked, this,
            &MainWindow::edit_batch_facts);
    button(names::open_folder_button)->setEnabled(false);  // until a run has left a file
    connect(qobject_cast<QLabel*>(widget(names::home_link)), &QLabel::linkActivated, this,
            &MainWindow::open_home_link);
    // Picking an item copies its text into the connector box (see pick_connector).
    connect(qobject_cast<QComboBox*>(widget(control::connector_list)), &QComboBox::activated, this,
            &MainWindow::pick_connector);
    // An About entry on the window's own context menu; the title stays as it is.
    auto* about = new QAction(QStringLiteral("关于 Marvanel"), this);
    connect(about, &QAction::triggered, this, [this] {
        QMessageBox::about(this, QStringLiteral("关于 Marvanel"),
                           QStringLiteral("Marvanel " MARVANEL_VERSION "\n防伪码生成器"));
    });
    // With ActionsContextMenu, a right click on the window shows its actions, here only About.
    addAction(about);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    // generate starts this timer and end_run stops it.
    run_timer_.setInterval(watch_interval_ms);
    connect(&run_timer_, &QTimer::timeout, this, &MainWindow::watch_run);
}

void MainWindow::bind_preview() {
    // Every change of an option redraws the preview once, on the next pass of the event loop.
    preview_timer_.setSingleShot(true);
    // Single shot with interval 0: a start() on a running timer restarts it, so several changes in
    // one pass, such as loading every stored option, merge into one redraw.
    preview_timer_.setInterval(0);
    connect(&preview_timer_, &QTimer::timeout, this, &MainWindow::show_preview);
    const auto later = [this] { preview_timer_.start(); };
    for (const ControlSpec& layout : window_controls()) {
        if (!is_option(layout.kind)) continue;
        QWidget* target = widget(layout.name);
        if (auto* box = qobject_cast<QLineEdit*>(target)) {
            connect(box, &QLineEdit::textChanged, this, later);
        } else if (auto* list = qobject_cast<QComboBox*>(target)) {
            // currentIndexChanged rather than activated, so programmatic selections redraw the
            // preview too.
            connect(list, &QComboBox::currentIndexChanged, this, later);
        } else if (auto* button = qobject_cast<QAbstractButton*>(target)) {
            // toggled fires on both checking and unchecking, whether by click or by code.
            connect(button, &QAbstractButton::toggled, this, later);
        }
    }
    // The first preview waits for the event loop, which starts in main after on_created has loaded
    // the stored options.
    later();
}

void MainWindow::show_preview() {
    // Settings are read from the controls as they stand; drawing from preview_random_ keeps the
    // runs' source unchanged.
    const LayoutPreview preview =
        layout_preview(read_generation_settings(controls_), preview_random_);
    auto* sample = qobject_cast<QLabel*>(widget(names::sample));
    // Elided to the label's width; the tooltip keeps the whole sample.
    sample->setText(
        sample->fontMetrics().elidedText(preview.sample, Qt::ElideRight, sample->width()));
    sample->setToolTip(preview.sample);
    qobject_cast<QLabel*>(widget(names::strength))->setText(preview.strength);
    qobject_cast<QLabel*>(widget(names::predictability))->setText(preview.predictability);
}

void MainWindow::on_created(const platform::AppFolders& folders) {
    folders_ = folders;
    // settings_ is set before loading, so the save handlers are live while the stored options are
    // applied.
    settings_ = settings_file_at(folders.settings_file);
    load_stored_settings(controls_, *settings_);
}

void MainWindow::pick_connector() {
    // With nothing selected the index is -1, item_text returns an empty text, and the connector
    // box is cleared.
    const int index = controls_.selected_index(control::connector_list);
    controls_.set_text(control::connector_text,
                       controls_.item_text(control::connector_list, index));
}

run::RunRequest MainWindow::run_request() {
    run::RunRequest request;
    request.settings = read_generation_settings(controls_);
    // The output form starts from its defaults, with only the file format taken from the list.
    request.form = with_file_format({}, controls_.selected_index(control::file_format));
    request.csv.check_url = controls_.text(control::check_url);
    // Read at each run, so labels and batch facts set in set.ini while the window is open
    // count.
    auto stored = platform::read_settings_file(folders_.settings_file);
    // If the file cannot be read, content is null and both labels and batch facts are parsed from
    // an empty text.
    const auto* content = std::get_if<std::string>(&stored);
    auto labels = stored_label_layout(content ? *content : std::string());
    if (auto* layout = std::get_if<LabelLayout>(&labels)) {
        request.labels = *layout;
    } else {
        // A refused label layout keeps the default labels and carries its reason text in
        // labels_refused for the run to handle.
        request.labels_refused = std::get<Text>(labels);
    }
    request.facts = stored_batch_facts(content ? *content : std::string(), local_date_today());
    if (controls_.checked(control::register_codes)) {
        // A register path is set only when register_codes is checked; otherwise it stays empty.
        request.register_path = platform::register_file(folders_.data_parent);
    }
    return request;
}

void MainWindow::generate() {
    // During a run the same button reads 停止生成 and only asks for a stop; the cleanup waits for
    // watch_run.
    if (run_) return run_->request_stop();
    // The started text shows before prepare_run, which may replace it with a refusal.
    controls_.set_status(run_started_text(controls_.text(control::quantity)));
    auto prepared = prepare_run(run_request(), {folders_.data_parent, random_, services_});
    // A RunReport from prepare_run means the run was refused: its reason goes to the status line
    // and neither a run nor the timer starts.
    if (const auto* refused = std::get_if<run::RunReport>(&prepared)) {
        return controls_.set_status(failure_text(*refused, Language::Chinese));
    }
    // run_ owns the background run until end_run resets it; running() reads its presence.
    run_ = std::make_unique<BackgroundRun>(std::move(std::get<PreparedRun>(prepared)));
    show_running(true);
    run_timer_.start();
}

void MainWindow::watch_run() {
    if (!run_) return;
    // The run ends on the first tick after it has generated; until then, ticks only update the
    // progress, and only once the run has lasted 300 ms.
    if (run_->generated()) return end_run();
    if (run_->elapsed() >= progress_delay) show_progress();
}

void MainWindow::end_run() {
    run_timer_.stop();
    // report refers into run_, as does output_path below, so both are used before run_.reset().
    const run::RunReport& report = run_->finish(services_);
    // Only a complete run's file goes to the desktop; other ends pass Opened, which
    // run_status_text does not use for them.
    const FileHandOff hand_off = report.end == run::RunEnd::Complete
                                     ? hand_to_desktop(report, services_)
                                     : FileHandOff::Opened;
    controls_.set_status(run_status_text(report, folders_, hand_off));
    // A stopped or failed run may have left a file too: its folder is worth opening.
    if (platform::path_exists(run_->output_path())) last_output_ = run_->output_path();
    run_.reset();
    // Called after last_output_ is updated, so the open folder button reflects a file this run has
    // just left.
    show_running(false);
}

void MainWindow::show_running(bool running) {
    for (const ControlSpec& layout : window_controls()) {
        if (is_option(layout.kind)) widget(layout.name)->setEnabled(!running);
    }
    qobject_cast<QPushButton*>(widget(names::generate_button))
        ->setText(running ? QStringLiteral("停止生成") : QStringLiteral("生成防伪码"));
    // The bar is shown only by show_progress, so a run shorter than the delay never shows it.
    if (!running) widget(names::progress)->hide();
    // The open folder button is off during a run and stays off afterwards until some run has left
    // a file.
    widget(names::open_folder_button)->setEnabled(!running && !last_output_.empty());
    // The progress takes the sample's place while a run is on.
    for (std::string_view name : {names::sample, names::strength, names::predictability}) {
        widget(name)->setVisible(!running);
    }
}

void MainWindow::show_progress() {
    auto* bar = qobject_cast<QProgressBar*>(widget(names::progress));
    const ProgressFigures figures = run_->progress();
    bar->setRange(0, static_cast<int>(figures.quantity));
    bar->setValue(static_cast<int>(figures.written));
    // Until the run has an estimate of its time left, 估算中 fills that slot.
    const QString left =
        figures.seconds_left
            ? QString::fromStdString(time_left_text(*figures.seconds_left))
            : QStringLiteral("估算中");
    const QLocale chinese(QLocale::Chinese, QLocale::China);  // 6,608,099
    // For 6608099 written of 10000000, the bar reads 已生成 6,608,099 / 10,000,000 个, then the time
    // left.
    bar->setFormat(QStringLiteral("已生成 %1 / %2 个，剩余 %3")
                       .arg(chinese.toString(static_cast<qlonglong>(figures.written)),
                            chinese.toString(static_cast<qlonglong>(figures.quantity)), left));
    bar->show();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The run is stopped and ended at once, so its status is set and run_ released before the
    // window closes.
    if (run_) {
        run_->request_stop();
        end_run();
    }
    event->accept();
}

void MainWindow::browse() {
    open_data_folder(folders_.data_parent, services_, controls_);
}

void MainWindow::open_output_folder() {
    // The button is enabled only after last_output_ has been set, so there is a file to take the
    // folder from here.
    const std::string folder = platform::folder_of(last_output_);
    // The shown path goes to GBK, since the status line takes GBK text.
    open_in_desktop(folder, platform::utf8_to_gbk(platform::shown_path(folder)), services_,
                    controls_);
}

void MainWindow::open_home_link() {
    // toStdString gives UTF-8, as the platform path calls take.
    const std::string readme = help_page_path().toStdString();
    open_in_desktop(readme, platform::utf8_to_gbk(platform::shown_path(readme)), services_,
                    controls_);
}

void MainWindow::edit_batch_facts() {
    // No dialog before on_created has opened the settings file.
    if (!settings_) return;
    auto stored = platform::read_settings_file(folders_.settings_file);
    const auto* content = std::get_if<std::string>(&stored);
    // The dialog starts from the facts stored in set.ini, read fresh each time.
    const registry::BatchFacts before =
        stored_batch_facts(content ? *content : std::string(), local_date_today());
    BatchFactsDialog dialog(before, this);
    if (dialog.exec() != QDialog::Accepted) return;
    const registry::BatchFacts after = dialog.facts();
    // Only what the user changed is written: an untouched date stays "today" for later runs.
    const struct {
        std::string_view key;
        const std::string& was;
        const std::string& now;
    } values[] = {{"Product", before.product, after.product},
                  {"MadeOn", before.made_on, after.made_on},
                  {"Note", before.note, after.note}};
    for (const auto& value : values) {
        if (value.was == value.now) continue;
        // Values are written as GBK; a failed write shows its path and reason, and the loop goes
        // on, so a later failure replaces an earlier message.
        if (auto error = write_value(*settings_, "Batch", value.key, platform::utf8_to_gbk(value.now))) {
            controls_.set_status(platform::utf8_to_gbk("设置未保存：" + error->path + " (" +
                                                       error->reason() + ")"));
        }
    }
}

void MainWindow::center_on_screen() {
    if (const QScreen* screen = this->screen()) {
        // Moves by the gap between the screen's available centre and the frame's centre, then adds
        // pos() to turn that into a position, so the title bar counts in the centring; main calls
        // this after show(), once the frame is known.
        move(screen->availableGeometry().center() - frameGeometry().center() + pos());
    }
}

}  // namespace marvanel::ui
