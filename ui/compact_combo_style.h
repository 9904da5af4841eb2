// SPDX-License-Identifier: MIT
#pragma once

#include <QProxyStyle>

namespace marvanel::ui {

/// A combo box style with a narrow arrow, so a longer item fits a small field.
class CompactComboStyle : public QProxyStyle {
  public:
    explicit CompactComboStyle(int arrow_width);

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                         SubControl sub_control, const QWidget* widget) const override;

  private:
    int arrow_width_;
};

}  // namespace marvanel::ui
