// SPDX-License-Identifier: MIT
#include "ui/integer_entry.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <cstdint>
#include <limits>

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

std::string integer_entry_text(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Accumulate in 64 bits, stopping once far beyond the 32-bit range.
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value < (std::int64_t{1} << 40)) value = value * 10 + (text[i] - '0');
    }
    if (negative) value = -value;
    constexpr std::int64_t high = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t low = std::numeric_limits<std::int32_t>::min();
    value = value > high ? high : value < low ? low : value;
    return value == 0 ? std::string() : std::to_string(value);
}

void make_integer_entry(QLineEdit* box) {
    box->installEventFilter(new IntegerEntryFilter(box));
}

}  // namespace marvanel::ui
