#include "LayoutJson.h"

#include "PageMarks.h"
#include "PageRenderer.h"
#include "SvgWriter.h"
#include "layout/CharacterTable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

QByteArray jsonString(const QString& text) {
    // QJsonDocument does the escaping; strip the surrounding array brackets.
    const QByteArray doc = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return doc.mid(1, doc.size() - 2);
}

double rounded(double v) {
    return std::round(v * 100) / 100;
}

QJsonObject point(const QPointF& at) {
    using pagemarks::kPxPerMm;
    return {{"x", rounded(at.x())},
            {"y", rounded(at.y())},
            {"xMm", rounded(at.x() / kPxPerMm)},
            {"yMm", rounded(at.y() / kPxPerMm)}};
}

// Where the marks and the page code are, in px and in mm, or why a page has none.
QJsonObject marksJson(const pagemarks::PageMarks& m) {
    using pagemarks::kPxPerMm;
    if (!m.present) return {{"present", false}, {"reason", m.missingReason}};
    QJsonArray centres;
    for (const QPointF& at : m.marks) centres.append(point(at));
    QJsonObject code = point(m.code.topLeft());
    code.insert("width", rounded(m.code.width()));
    code.insert("height", rounded(m.code.height()));
    code.insert("widthMm", rounded(m.code.width() / kPxPerMm));
    code.insert("heightMm", rounded(m.code.height() / kPxPerMm));
    code.insert("modules", m.codeModules);
    code.insert("moduleSize", std::round(m.moduleSize * 1e4) / 1e4);
    code.insert("moduleSizeMm", rounded(m.moduleSize / kPxPerMm));
    return {{"present", true},
            {"diameter", rounded(m.markDiameter)},
            {"diameterMm", rounded(m.markDiameter / kPxPerMm)},
            {"centres", centres},
            {"code", code}};
}

// What is printed inside every cell and is no ink: the slicer looks past it.
QJsonObject guidesJson(const TemplateParams& p) {
    QJsonArray refLines;
    for (float y : p.HorReflineList)
        if (y > 0 && y < p.HeightOut) refLines.append(rounded(y));
    return {{"tian", p.TianGridVisible || p.MiGridVisible},
            {"mi", bool(p.MiGridVisible)},
            {"centre", bool(p.CenterVisible)},
            {"refLines", refLines},
            {"outerLineWidth", rounded(p.OutFrameWidth)},
            {"innerLineWidth", rounded(p.InFrameWidth)}};
}

}  // namespace

QByteArray layoutJson(const TemplateParams& p, const PageLayout& l,
                      const QList<char32_t>& characters) {
    using svg::appendNumber;
    const QString& uid = p.Uid;
    const QString& title = p.Title;
    const qint64 writeCount = p.WriteCount;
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
    // Added fields go through QJsonObject; the cells stay hand-written, being many.
    const QJsonObject extra{{"revision", pagemarks::templateRevision(p, characters)},
                            {"pxPerMm", pagemarks::kPxPerMm},
                            {"innerWidth", rounded(p.WidthOut * p.WidthInRadio)},
                            {"innerHeight", rounded(p.HeightOut * p.HeightInRadio)},
                            {"guides", guidesJson(p)},
                            {"marks", marksJson(pagemarks::planPageMarks(p, l))}};
    const QByteArray extraText = QJsonDocument(extra).toJson(QJsonDocument::Compact);
    out.append(',');
    out.append(extraText.mid(1, extraText.size() - 2));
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
