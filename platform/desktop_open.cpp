// SPDX-License-Identifier: MIT
#include "platform/desktop_open.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace marvanel::platform {

bool shell_open(const std::string& path) {
    // The path travels as a file URL, never as shell text.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

}  // namespace marvanel::platform
