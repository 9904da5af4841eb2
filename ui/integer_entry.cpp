// SPDX-License-Identifier: MIT
#include "ui/integer_entry.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include "core/integer_entry_text.h"

namespace marvanel::ui {
namespace {

bool allowed(QChar c) {
    return c.isDigit() ? c.unicode() < 128 : c == u'-';
}

bool refused(const QString& typed) {
    for (QChar c : typed) {
        if (c.isPrint() && !allowed(c)) return true;
    }
    return false;
}

// Filters the keys of one box and rewrites its text when the focus leaves it.
class IntegerEntryFilter : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = static_cast<QLineEdit*>(watched);
        switch (event->type()) {
            case QEvent::KeyPress:
                return refused(static_cast<QKeyEvent*>(event)->text());
            case QEvent::InputMethod:
                return refused(static_cast<QInputMethodEvent*>(event)->commitString());
            case QEvent::FocusOut: {
                // The box's own context menu takes the focus only for a moment.
                if (static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason) {
                    return false;
                }
                const QString rewritten =
                    QString::fromStdString(integer_entry_text(box->text().toStdString()));
                if (rewritten != box->text()) box->setText(rewritten);
                return false;
            }
            default:
                return false;
        }
    }
};

}  // namespace

void make_integer_entry(QLineEdit* box) {
    box->installEventFilter(new IntegerEntryFilter(box));
}

}  // namespace marvanel::ui
