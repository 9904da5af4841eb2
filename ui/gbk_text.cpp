// SPDX-License-Identifier: MIT
#include "ui/gbk_text.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace marvanel::ui {

// The size is passed explicitly, so the result keeps any zero bytes in the encoding.
Text to_gbk(const QString& text) {
    QStringEncoder encoder("GBK");
    const QByteArray bytes = encoder.encode(text);
    return Text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString from_gbk(const Text& text) {
    QStringDecoder decoder("GBK");
    return decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}

// Only the encoder's error flag matters; the bytes are produced just to set it.
bool fits_gbk(const QString& text) {
    QStringEncoder encoder("GBK");
    const QByteArray bytes = encoder.encode(text);  // encode() is lazy: convert for real
    return !encoder.hasError();
}

// Invalid rather than Intermediate makes the line edit reject the keystroke or paste outright.
// Empty input is Acceptable.
QValidator::State EditBoxValidator::validate(QString& input, int&) const {
    const bool single_line = !input.contains(u'\n') && !input.contains(u'\r');
    return single_line && fits_gbk(input) ? Acceptable : Invalid;
}

}  // namespace marvanel::ui
