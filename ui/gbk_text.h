// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QValidator>

#include "core/text.h"

namespace marvanel::ui {

/// The GBK bytes of a widget's text.
Text to_gbk(const QString& text);

/// A GBK text as a widget shows it.
QString from_gbk(const Text& text);

/// True when every character of the text has a GBK form.
bool fits_gbk(const QString& text);

/// Refuses typed or pasted text that GBK cannot hold, so nothing turns into "?" later, and
/// line breaks, which would split a code line and a line of set.ini.
class EditBoxValidator : public QValidator {
  public:
    using QValidator::QValidator;
    State validate(QString& input, int& position) const override;
};

}  // namespace marvanel::ui
