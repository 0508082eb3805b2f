/*
 * Writes a page code as the QR text and parses that text back. Both directions share the prefix
 * and mirror each other on the uid: writing packs a lowercase UUID into 32 uppercase hex digits,
 * parsing restores the dashes and lowercase. Other uids are written unchanged.
 */
#include "PageCode.h"

#include <QList>
#include <QRegularExpression>

namespace wire {

namespace {

constexpr QLatin1StringView kPrefix{"SCRIBORA:"};

const QRegularExpression& uuidPattern() {
    static const QRegularExpression p(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return p;
}

}  // namespace

QByteArray pageCodeText(const PageCode& code) {
    QString uid = code.uid;
    if (uuidPattern().match(uid).hasMatch()) uid = uid.remove(u'-').toUpper();
    return (kPrefix + uid + u':' + code.revision + u':' + QString::number(code.page) + u'/' +
            QString::number(code.pageCount))
        .toUtf8();
}

std::optional<PageCode> parsePageCode(const QByteArray& text) {
    const QString s = QString::fromUtf8(text);
    if (!s.startsWith(kPrefix)) return std::nullopt;
    // From the right: the uid of a foreign template may hold anything.
    static const QRegularExpression tail(
        QStringLiteral(":([0-9A-F]{8}):([1-9][0-9]{0,8})/([1-9][0-9]{0,8})$"));
    const QRegularExpressionMatch m = tail.match(s);
    if (!m.hasMatch()) return std::nullopt;
    PageCode code;
    // The uid is what lies between prefix and tail, colons included: "SCRIBORA:a:b:0123ABCD:2/5"
    // gives "a:b".
    code.uid = s.mid(kPrefix.size(), m.capturedStart() - kPrefix.size());
    static const QRegularExpression hex32(QStringLiteral("^[0-9A-F]{32}$"));
    if (hex32.match(code.uid).hasMatch()) {
        const QString h = code.uid.toLower();
        code.uid =
            QStringList{h.mid(0, 8), h.mid(8, 4), h.mid(12, 4), h.mid(16, 4), h.mid(20)}.join(u'-');
    }
    code.revision = m.captured(1);
    // The pattern allows nine digits at most, so 999999999 still fits an int, and a nonzero first
    // digit keeps both numbers at least 1.
    code.page = m.captured(2).toInt();
    code.pageCount = m.captured(3).toInt();
    if (code.uid.isEmpty() || code.page > code.pageCount) return std::nullopt;
    return code;
}

}  // namespace wire
