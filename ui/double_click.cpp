// SPDX-License-Identifier: MIT
#include "ui/double_click.h"

#include <QAbstractButton>
#include <QEvent>

namespace marvanel::ui {
namespace {

class DropDoubleClick : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Without its press, the release that follows is not a click either.
        return event->type() == QEvent::MouseButtonDblClick;
    }
};

}  // namespace

void take_double_click_as_one(QAbstractButton* button) {
    button->installEventFilter(new DropDoubleClick(button));
}

}  // namespace marvanel::ui
