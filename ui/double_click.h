// SPDX-License-Identifier: MIT
#pragma once

class QAbstractButton;

namespace marvanel::ui {

/// Makes a double click on the button one click: the second press of a double click is
/// dropped, so it neither starts a second run nor stops the one the first click started.
void take_double_click_as_one(QAbstractButton* button);

}  // namespace marvanel::ui
