/*
 * Turns typed text into floats and 64-bit integers and formats them back, whatever the user's
 * locale. Both parsers pass the text through one screen that names the reason for a refusal, then
 * must consume it to the last character. A result holds either a value or a reason, so callers can
 * test the value alone. The centimetre label and the reference-line rule build on the float
 * parser.
 */
#include "NumberRules.h"

#include <locale.h>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "UnitConverter.h"

namespace TemplateForm {

namespace {

// strtof_l against this locale reads "." as the decimal point in a German session too.
locale_t cLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

bool isCSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

// Empty, white space or non-ASCII anywhere: refused before any parse.
Refusal screen(QStringView text) {
    if (text.isEmpty()) return Refusal::Empty;
    for (QChar c : text) {
        if (c.unicode() > 0x7F) return Refusal::NonAscii;
        if (isCSpace(c.unicode())) return Refusal::WhiteSpace;
    }
    return Refusal::None;
}

template <class... Format>
QString formatDouble(double value, Format... format) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, format...);
    return QString::fromLatin1(buf, res.ptr - buf);
}

}  // namespace

FloatParse parseNumber(QStringView text) {
    // strtof skips leading white space by itself, so it is this screen that makes " 12" a refusal.
    if (const Refusal r = screen(text); r != Refusal::None) return {std::nullopt, r};
    const QByteArray bytes = text.toLatin1();
    const char* begin = bytes.constData();
    char* end = nullptr;
    // A magnitude too large for float comes back as infinity and counts as parsed: "1e50" gives
    // inf.
    const float value = strtof_l(begin, &end, cLocale());
    // An embedded NUL also ends the parse early.
    if (end == begin || end != begin + bytes.size()) return {std::nullopt, Refusal::Malformed};
    return {value, Refusal::None};
}

IntegerParse parseInteger(QStringView text) {
    if (const Refusal r = screen(text); r != Refusal::None) return {std::nullopt, r};
    qsizetype i = 0;
    const bool negative = text[0] == u'-';
    if (text[0] == u'+' || text[0] == u'-') ++i;
    if (i == text.size()) return {std::nullopt, Refusal::Malformed};
    // Accumulated as a negative number, which reaches the one value more than the positive side.
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    qint64 value = 0;
    bool overflow = false;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return {std::nullopt, Refusal::Malformed};
        const int digit = c - u'0';
        // Tests before multiplying, since signed overflow is undefined. At value
        // -922337203685477580 the digit 8 gives the bound -922337203685477580 and still fits,
        // while 9 gives -922337203685477579 and overflows. The loop runs on after an overflow so
        // that a later non-digit still yields Malformed.
        if (value < (lowest + digit) / 10) overflow = true;
        if (!overflow) value = value * 10 - digit;
    }
    // -9223372036854775808 has no positive counterpart, so it needs the minus sign; this also
    // keeps the negation below from overflowing.
    if (overflow || (!negative && value == lowest)) return {std::nullopt, Refusal::OutOfRange};
    return {negative ? value : -value, Refusal::None};
}

QString numberText(float value) {
    // nan and inf leave early because their text has neither "." nor "e" and would otherwise gain
    // ".0".
    if (std::isnan(value)) return QStringLiteral("nan");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    // to_chars with a precision is printf's "%.6g" in the C locale.
    QString text = formatDouble(double(value), std::chars_format::general, 6);
    if (!text.contains(u'.') && !text.contains(u'e')) text += QStringLiteral(".0");
    return text;
}

QString integerText(qint64 value) {
    return QString::number(value);
}

QString centimetreLabel(QStringView pxText) {
    const FloatParse px = parseNumber(pxText);
    if (!px.value) return QStringLiteral("0");
    return formatDouble(double(UnitConverter::px2Cm(*px.value)), std::chars_format::fixed, 2);
}

std::optional<float> referenceLine(QStringView text) {
    const FloatParse parsed = parseNumber(text);
    // The comparison is false for nan too, so zero, negatives and nan add no line.
    if (parsed.value && *parsed.value > 0) return parsed.value;
    return std::nullopt;
}

}  // namespace TemplateForm
