#include "SvgWriter.h"

#include <QList>

#include <cmath>

namespace svg {

void appendNumber(QByteArray& out, double value) {
    long long hundredths = std::llround(value * 100.0);
    if (hundredths < 0) {
        out.append('-');
        hundredths = -hundredths;
    }
    out.append(QByteArray::number(hundredths / 100));
    const int frac = int(hundredths % 100);
    if (frac == 0) return;
    out.append('.');
    out.append(char('0' + frac / 10));
    if (frac % 10) out.append(char('0' + frac % 10));
}

void appendEscaped(QByteArray& out, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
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
                // Control characters are not allowed in XML 1.0.
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
                    out.append(' ');
                else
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
