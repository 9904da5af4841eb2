// SPDX-License-Identifier: MIT
#include "ui/list_style.h"

#include <QStyleFactory>
#include <QStyleOptionComplex>

namespace marvanel::ui {

// Wraps a freshly created Fusion style, so every look not overridden below comes from Fusion;
// arrow_width is the arrow's width in pixels.
ListStyle::ListStyle(int arrow_width)
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), arrow_width_(arrow_width) {}

QRect ListStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                SubControl sub_control, const QWidget* widget) const {
    if (control == CC_ComboBox) {
        const QRect r = option->rect;
        if (sub_control == SC_ComboBoxArrow) {
            // The arrow sits flush with the right edge: for a field 88 wide at x 0, r.right() is
            // 87, so with arrow_width 12 the arrow starts at 76 and covers 76 through 87.
            return {r.right() - arrow_width_ + 1, r.top(), arrow_width_, r.height()};
        }
        if (sub_control == SC_ComboBoxEditField) {
            // The text field keeps a 2-pixel margin at top, bottom and left and stops one pixel
            // short of the arrow: 88 - 12 - 3 = 73 wide, covering 2 through 74, with 75 left free.
            return {r.left() + 2, r.top() + 2, r.width() - arrow_width_ - 3, r.height() - 4};
        }
    }
    return QProxyStyle::subControlRect(control, option, sub_control, widget);
}

int ListStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                         QStyleHintReturn* returned) const {
    if (hint == SH_ComboBox_Popup) return 0;  // a plain list below the field
    return QProxyStyle::styleHint(hint, option, widget, returned);
}

}  // namespace marvanel::ui
