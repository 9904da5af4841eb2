// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

#include "registry/register.h"

class QDateEdit;
class QLineEdit;

namespace marvanel::ui {

/// The 批次信息 dialog: the next batch's product, date made and note.
class BatchFactsDialog : public QDialog {
  public:
    /// Shows `facts` (UTF-8; the date YYYY-MM-DD).
    BatchFactsDialog(const registry::BatchFacts& facts, QWidget* parent = nullptr);

    /// The facts as the dialog holds them now.
    registry::BatchFacts facts() const;

  private:
    QLineEdit* product_;
    QDateEdit* made_on_;
    QLineEdit* note_;
};

}  // namespace marvanel::ui
