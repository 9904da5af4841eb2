// SPDX-License-Identifier: MIT
#include "ui/qt_controls.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>

#include "core/control_names.h"
#include "ui/gbk_text.h"

namespace marvanel::ui {

template <typename Widget>
Widget* QtControls::find(std::string_view control) const {
    const auto it = widgets_.find(control);
    // A name the window lacks, or a control of another kind, is a programming error.
    Q_ASSERT_X(it != widgets_.end() && qobject_cast<Widget*>(it->second), "QtControls",
               std::string(control).c_str());
    return it == widgets_.end() ? nullptr : qobject_cast<Widget*>(it->second);
}

Text QtControls::text(std::string_view control) const {
    const auto* box = find<QLineEdit>(control);
    return box ? to_gbk(box->text()) : Text();
}

void QtControls::set_text(std::string_view control, const Text& text) {
    auto* box = find<QLineEdit>(control);
    if (!box) return;
    const QString unicode = from_gbk(text);
    const bool unchanged = box->text() == unicode;
    box->setText(unicode);
    // QLineEdit stays silent for an unchanged text; the window's boxes do not.
    if (unchanged) emit box->textChanged(unicode);
}

int QtControls::selected_index(std::string_view control) const {
    const auto* list = find<QComboBox>(control);
    return list ? list->currentIndex() : -1;
}

void QtControls::set_selected_index(std::string_view control, int index) {
    auto* list = find<QComboBox>(control);
    if (!list) return;
    const int last = list->count() - 1;
    list->setCurrentIndex(index > last ? last : index < -1 ? -1 : index);
}

Text QtControls::item_text(std::string_view control, int index) const {
    const auto* list = find<QComboBox>(control);
    if (!list || index < 0 || index >= list->count()) return {};
    return to_gbk(list->itemText(index));
}

bool QtControls::checked(std::string_view control) const {
    const auto* button = find<QAbstractButton>(control);
    return button && button->isChecked();
}

void QtControls::set_checked(std::string_view control, bool on) {
    auto* button = find<QAbstractButton>(control);
    if (!button) return;
    // Only this button changes: its partner keeps its state, as a click would not.
    const bool exclusive = button->autoExclusive();
    button->setAutoExclusive(false);
    button->setChecked(on);
    button->setAutoExclusive(exclusive);
}

void QtControls::set_status(const Text& text) {
    if (auto* label = find<QLabel>(control::status)) {
        // A text longer than the line (a long path) ends in "…"; the tooltip holds it whole.
        const QString whole = from_gbk(text);
        label->setText(label->fontMetrics().elidedText(whole, Qt::ElideRight, label->width()));
        label->setToolTip(whole);
    }
}

}  // namespace marvanel::ui
