/*
 * Converts between colours and hex text, with one strict parser behind both reading and
 * validation; unreadable text becomes black.
 */
#include "ColorHex.h"

namespace {

bool parse(const QString& text, QColor* out) {
    QString s = text.trimmed();
    if (s.startsWith(QLatin1Char('#'))) s.remove(0, 1);
    if (s.size() != 3 && s.size() != 6 && s.size() != 8) return false;
    // The ASCII test comes first, keeping isxdigit within its valid range.
    for (QChar c : s)
        if (c.unicode() >= 128 || !isxdigit(c.toLatin1())) return false;
    // Each digit doubles: f80 becomes ff8800.
    if (s.size() == 3) {
        QString wide;
        for (QChar c : s) wide.append(c).append(c);
        s = wide;
    }
    bool ok = false;
    const uint v = s.left(6).toUInt(&ok, 16);
    if (!ok) return false;
    // Alpha comes last, as in RRGGBBAA; shorter forms are opaque.
    const int alpha = s.size() == 8 ? s.mid(6, 2).toInt(&ok, 16) : 255;
    if (!ok) return false;
    if (out) *out = QColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF, alpha);
    return true;
}

}  // namespace

// Alpha is dropped; an invalid colour gives #000000.
QString ColorHex::toHexString(const QColor& color) {
    const QColor c = color.isValid() ? color.toRgb() : QColor(Qt::black);
    return c.name(QColor::HexRgb).toUpper();
}

QColor ColorHex::hexString(const QString& text) {
    QColor c;
    return parse(text, &c) ? c : QColor(0, 0, 0);
}

bool ColorHex::isHexColor(const QString& text) {
    return parse(text, nullptr);
}
