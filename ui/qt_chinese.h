// SPDX-License-Identifier: MIT
#pragma once

class QTranslator;

namespace marvanel::ui {

/// Loads Qt's own Chinese words (qtbase_zh_CN from Qt's translations folder) into
/// `translator`, so the buttons of Qt's dialogs read 确定 and 取消; false when they are not
/// installed.
bool load_qt_chinese(QTranslator& translator);

}  // namespace marvanel::ui
