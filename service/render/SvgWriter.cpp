#include "SvgWriter.h"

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

}  // namespace svg
