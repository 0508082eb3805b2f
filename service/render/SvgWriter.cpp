#include "SvgWriter.h"

#include "LayoutFile.h"

#include <QList>

#include <cmath>

namespace svg {

void appendNumber(QByteArray& out, double value) {
    wire::appendHundredths(out, value);
}

namespace {

// What a page may not hold: controls (but tab and the line breaks), noncharacters such as
// U+FFFE, and anything that is no Unicode scalar value. XML 1.0 refuses most of them, and
// one makes the whole page unreadable.
bool droppedFromPages(char32_t u) {
    if (u < 0x20) return u != '\t' && u != '\n' && u != '\r';
    if (u >= 0x7F && u <= 0x9F) return true;
    if (u >= 0xFDD0 && u <= 0xFDEF) return true;
    if ((u & 0xFFFE) == 0xFFFE) return true;
    return (u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF;
}

}  // namespace

QString pageText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (char32_t u : text.toUcs4())
        if (!droppedFromPages(u)) out.append(QString::fromUcs4(&u, 1));
    return out;
}

void appendEscaped(QByteArray& out, const QString& text) {
    const QByteArray utf8 = pageText(text).toUtf8();
    for (char c : utf8) {
        switch (c) {
            case '&':
                out.append("&amp;");
                break;
            case '<':
                out.append("&lt;");
                break;
            case '>':
                out.append("&gt;");
                break;
            case '"':
                out.append("&quot;");
                break;
            case '\'':
                out.append("&#39;");
                break;
            default:
                out.append(c);
        }
    }
}

QByteArray escaped(const QString& text) {
    QByteArray out;
    appendEscaped(out, text);
    return out;
}

QByteArray cssString(const QString& text, char quote) {
    QByteArray out;
    out.append(quote);
    for (char32_t u : text.toUcs4()) {
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                           (u >= '0' && u <= '9') || u == ' ' || u == '_' || u == '-';
        if (plain) {
            out.append(char(u));
            continue;
        }
        // NUL, lone surrogates and values beyond Unicode are not characters CSS can name.
        if (u == 0 || (u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) u = 0xFFFD;
        out.append('\\');
        out.append(QByteArray::number(uint(u), 16).toUpper());
        out.append(' ');  // ends the escape, so a following hex digit stays a character
    }
    out.append(quote);
    return out;
}

}  // namespace svg
