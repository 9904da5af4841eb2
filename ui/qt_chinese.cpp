// SPDX-License-Identifier: MIT
#include "ui/qt_chinese.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace marvanel::ui {

bool load_qt_chinese(QTranslator& translator) {
    // The window speaks Chinese whatever the locale, so Qt's words must too.
    return translator.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                           QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

}  // namespace marvanel::ui
