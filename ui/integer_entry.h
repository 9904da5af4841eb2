// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <string>
#include <string_view>

class QLineEdit;

namespace marvanel::ui {

/// The whole number a box's text reads as: leading blanks, sign and digits as a 64-bit
/// integer clamped to 32 bits; "0" becomes the empty text.
std::string integer_entry_text(std::string_view text);

/// Makes an edit box an integer entry: typed printable characters other than 0-9 and "-"
/// are refused, and on focus loss the text is rewritten as a whole number.
void make_integer_entry(QLineEdit* box);

}  // namespace marvanel::ui
