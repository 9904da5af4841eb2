// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <string>
#include <string_view>

class QLineEdit;

namespace marvanel::ui {

/// Makes an edit box an integer entry: typed printable characters other than 0-9 and "-"
/// are refused, and on focus loss the text is rewritten as a whole number.
void make_integer_entry(QLineEdit* box);

}  // namespace marvanel::ui
