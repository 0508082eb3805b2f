#include "SliceLayout.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QPointF pointOf(const QJsonValue& v) {
    const QJsonObject o = v.toObject();
    return {o.value(QLatin1String("x")).toDouble(), o.value(QLatin1String("y")).toDouble()};
}

// A code from the layout names a file, so only a real character's hex digits are taken.
char32_t characterOf(const QString& code) {
    if (code.isEmpty() || code.size() > 6) return 0;
    bool ok = false;
    const uint value = code.toUInt(&ok, 16);
    if (!ok || value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return char32_t(value);
}

}  // namespace

QString codePointName(char32_t c) {
    return QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
}

QRectF SliceLayout::cutRect(const Cell& cell) const {
    if (innerWidth <= 0 || innerHeight <= 0) return cell.frame;
    const QPointF c = cell.frame.center();
    return {c.x() - innerWidth / 2, c.y() - innerHeight / 2, innerWidth, innerHeight};
}

bool parseSliceLayout(const QByteArray& json, SliceLayout* out, QString* error) {
    QJsonParseError parseError{};
    const QJsonObject o = QJsonDocument::fromJson(json, &parseError).object();
    if (parseError.error != QJsonParseError::NoError || o.isEmpty()) {
        *error = QStringLiteral("布局文件不是有效的 JSON：%1").arg(parseError.errorString());
        return false;
    }
    SliceLayout l;
    l.uid = o.value(QLatin1String("uid")).toString();
    l.title = o.value(QLatin1String("title")).toString();
    l.revision = o.value(QLatin1String("revision")).toString();
    l.pageWidth = o.value(QLatin1String("pageWidth")).toDouble();
    l.pageHeight = o.value(QLatin1String("pageHeight")).toDouble();
    l.pageCount = o.value(QLatin1String("pageCount")).toInt();
    l.writeCount = o.value(QLatin1String("writeCount")).toInt(1);
    l.innerWidth = o.value(QLatin1String("innerWidth")).toDouble();
    l.innerHeight = o.value(QLatin1String("innerHeight")).toDouble();
    if (l.uid.isEmpty() || l.pageWidth <= 0 || l.pageHeight <= 0 || l.pageCount <= 0 ||
        l.writeCount <= 0) {
        *error = QStringLiteral("布局文件缺少 uid、页面尺寸、页数或书写遍数");
        return false;
    }
    if (l.revision.isEmpty()) {
        *error = QStringLiteral("布局文件没有版本号：模板生成得太早，请重新生成模板并重新打印");
        return false;
    }

    const QJsonObject g = o.value(QLatin1String("guides")).toObject();
    l.guides.tian = g.value(QLatin1String("tian")).toBool();
    l.guides.mi = g.value(QLatin1String("mi")).toBool();
    l.guides.centre = g.value(QLatin1String("centre")).toBool();
    for (const QJsonValue& y : g.value(QLatin1String("refLines")).toArray())
        l.guides.refLines.append(y.toDouble());
    l.guides.outerLineWidth = g.value(QLatin1String("outerLineWidth")).toDouble();
    l.guides.innerLineWidth = g.value(QLatin1String("innerLineWidth")).toDouble();

    const QJsonObject m = o.value(QLatin1String("marks")).toObject();
    l.hasMarks = m.value(QLatin1String("present")).toBool();
    l.noMarksReason = m.value(QLatin1String("reason")).toString();
    if (l.hasMarks) {
        const QJsonArray centres = m.value(QLatin1String("centres")).toArray();
        const QJsonObject code = m.value(QLatin1String("code")).toObject();
        if (centres.size() != 4 || code.isEmpty()) {
            *error = QStringLiteral("布局文件里定位标记或页码二维码的位置不完整");
            return false;
        }
        for (int i = 0; i < 4; ++i) l.marks[i] = pointOf(centres.at(i));
        l.markDiameter = m.value(QLatin1String("diameter")).toDouble();
        l.code = QRectF(pointOf(code), QSizeF(code.value(QLatin1String("width")).toDouble(),
                                              code.value(QLatin1String("height")).toDouble()));
        l.moduleSize = code.value(QLatin1String("moduleSize")).toDouble();
    }

    const QJsonArray cells = o.value(QLatin1String("cells")).toArray();
    l.cells.reserve(cells.size());
    QHash<char32_t, int> lastIndex;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const QJsonObject c = cells.at(i).toObject();
        SliceLayout::Cell cell;
        cell.page = c.value(QLatin1String("page")).toInt();
        cell.frame =
            QRectF(c.value(QLatin1String("x")).toDouble(), c.value(QLatin1String("y")).toDouble(),
                   c.value(QLatin1String("width")).toDouble(),
                   c.value(QLatin1String("height")).toDouble());
        cell.character = characterOf(c.value(QLatin1String("code")).toString());
        const int previousPage = l.cells.isEmpty() ? 1 : l.cells.last().page;
        if (cell.page < previousPage || cell.page > l.pageCount || cell.character == 0 ||
            cell.frame.isEmpty()) {
            *error = QStringLiteral("布局文件第 %1 个格子无效").arg(i + 1);
            return false;
        }
        // Repeats of one character follow each other; a character may come back later in
        // the table, and then counts on.
        cell.repeat = ++lastIndex[cell.character];
        l.cells.append(cell);
    }
    if (l.cells.isEmpty()) {
        *error = QStringLiteral("布局文件里没有格子");
        return false;
    }
    // firstCellOfPage[p]: the cells on pages up to p; page n holds [n - 1, n).
    int counted = 0;
    for (int p = 0; p <= l.pageCount; ++p) {
        while (counted < l.cells.size() && l.cells.at(counted).page <= p) ++counted;
        l.firstCellOfPage.append(counted);
    }
    *out = std::move(l);
    return true;
}
