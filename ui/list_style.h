// SPDX-License-Identifier: MIT
#pragma once

#include <QProxyStyle>

namespace marvanel::ui {

/// The look of the window's drop-down lists: the list opens below the field (not over it, as
/// the Fusion style would have it), and a narrow arrow leaves the field room for its text.
class ListStyle : public QProxyStyle {
  public:
    explicit ListStyle(int arrow_width);

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                         SubControl sub_control, const QWidget* widget) const override;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override;

  private:
    int arrow_width_;
};

}  // namespace marvanel::ui
