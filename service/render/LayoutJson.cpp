#include "LayoutJson.h"

#include "PageRenderer.h"
#include "SvgWriter.h"
#include "layout/CharacterTable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QByteArray jsonString(const QString& text) {
    // QJsonDocument does the escaping; strip the surrounding array brackets.
    const QByteArray doc = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return doc.mid(1, doc.size() - 2);
}

}  // namespace

QByteArray layoutJson(const QString& uid, const QString& title, const PageLayout& l,
                      const QList<char32_t>& characters, qint64 writeCount) {
    using svg::appendNumber;
    QByteArray out;
    out.reserve(256 + l.cellCount * 80);
    out.append("{\"uid\":");
    out.append(jsonString(uid));
    out.append(",\"title\":");
    out.append(jsonString(title));
    out.append(",\"unit\":\"px\",\"pxPerInch\":72,\"pageWidth\":");
    appendNumber(out, l.pageWidth);
    out.append(",\"pageHeight\":");
    appendNumber(out, l.pageHeight);
    out.append(",\"pageCount\":");
    out.append(QByteArray::number(l.pageCount));
    out.append(",\"columns\":");
    out.append(QByteArray::number(l.columns));
    out.append(",\"rows\":");
    out.append(QByteArray::number(l.rows));
    out.append(",\"writeCount\":");
    out.append(QByteArray::number(writeCount));
    out.append(",\"cells\":[");
    const int perPage = l.cellsPerPage();
    for (qint64 cell = 0; cell < l.cellCount; ++cell) {
        const QRectF f = l.frameRect(int(cell % perPage));
        if (cell) out.append(',');
        out.append("\n{\"page\":");
        out.append(QByteArray::number(cell / perPage + 1));
        out.append(",\"x\":");
        appendNumber(out, f.x());
        out.append(",\"y\":");
        appendNumber(out, f.y());
        out.append(",\"width\":");
        appendNumber(out, f.width());
        out.append(",\"height\":");
        appendNumber(out, f.height());
        out.append(",\"code\":\"");
        out.append(codeText(cellCharacter(characters, writeCount, cell)).toLatin1());
        out.append("\"}");
    }
    out.append("\n]}\n");
    return out;
}
