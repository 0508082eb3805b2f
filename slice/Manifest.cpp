/*
 * Turns the record of cut pages and cells into JSON and back. Writing puts the head and the pages
 * in one object, takes off its closing brace and streams the cells, already text, after a fixed
 * marker. Reading a whole manifest parses it as ordinary JSON, while readHead() looks for that
 * marker and parses only what precedes it. Changing the marker or the order of the parts therefore
 * stops readHead() from recognising folders already written.
 */
#include "Manifest.h"

#include "LayoutFile.h"
#include "SystemErrorText.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cmath>

namespace manifest {

namespace {

namespace key {
// One set of names serves writing and reading; under a changed name the values in existing
// manifests are no longer found and read as defaults.
constexpr QLatin1StringView uid{"uid"}, title{"title"}, revision{"revision"};
constexpr QLatin1StringView pageCount{"pageCount"}, pages{"pages"}, cells{"cells"};
constexpr QLatin1StringView page{"page"}, scan{"scan"}, residualMm{"residualMm"};
constexpr QLatin1StringView turned{"turned"}, code{"code"}, character{"character"};
constexpr QLatin1StringView repeat{"repeat"}, file{"file"}, blank{"blank"};
constexpr QLatin1StringView inkMm2{"inkMm2"}, corners{"corners"}, inner{"inner"};
constexpr QLatin1StringView doubtful{"doubtful"}, clipped{"clipped"}, scanPage{"scanPage"};
constexpr QLatin1StringView guides{"guides"}, cellMm{"cellMm"}, frameMm{"frameMm"};
constexpr QLatin1StringView lines{"lines"};
}  // namespace key

// Where write() puts the cells, after the head and the pages.
constexpr char kCellsStart[] = ",\n\"cells\":[\n";

// unit is the number of steps in one: with 1000, 0.12345 becomes 123.45, then 123, then 0.123.
double rounded(double v, double unit) {
    return std::round(v * unit) / unit;
}

QJsonObject pageJson(const Page& p) {
    QJsonObject o{{key::page, p.page},
                  {key::scan, p.scan},
                  {key::residualMm, rounded(p.residualMm, 1000)},
                  {key::turned, p.turned}};
    // Defaults are left out. read() gives back 0 for a missing scanPage and empty guides for
    // missing ones, but a page without a revision gets the head's.
    if (p.scanPage > 0) o.insert(key::scanPage, p.scanPage);
    if (!p.revision.isEmpty()) o.insert(key::revision, p.revision);
    if (!p.guides.cellMm.isEmpty()) {
        // Each line is five numbers, the two ends and then the width; guidesOf() relies on this
        // order.
        QJsonArray lines;
        for (const Guide& g : p.guides.lines)
            lines.append(QJsonArray{rounded(g.from.x(), 1000), rounded(g.from.y(), 1000),
                                    rounded(g.to.x(), 1000), rounded(g.to.y(), 1000),
                                    rounded(g.widthMm, 1000)});
        o.insert(key::guides,
                 QJsonObject{{key::cellMm, QJsonArray{rounded(p.guides.cellMm.width(), 1000),
                                                      rounded(p.guides.cellMm.height(), 1000)}},
                             {key::frameMm, rounded(p.guides.frameWidthMm, 1000)},
                             {key::lines, lines}});
    }
    return o;
}

Guides guidesOf(const QJsonObject& o) {
    Guides g;
    const QJsonArray size = o.value(key::cellMm).toArray();
    // This is also the way out for a page without guides: the absent object has no size, and the
    // result stays empty.
    if (size.size() != 2) return g;
    g.cellMm = QSizeF(size.at(0).toDouble(), size.at(1).toDouble());
    g.frameWidthMm = o.value(key::frameMm).toDouble();
    for (const QJsonValue& v : o.value(key::lines).toArray()) {
        const QJsonArray l = v.toArray();
        // A malformed line is dropped by itself, whereas a bad page number or cell makes read()
        // refuse the whole manifest.
        if (l.size() != 5) continue;
        g.lines.append({QPointF(l.at(0).toDouble(), l.at(1).toDouble()),
                        QPointF(l.at(2).toDouble(), l.at(3).toDouble()), l.at(4).toDouble()});
    }
    return g;
}

// Absent keys give empty texts and a page count of 0; nothing is refused here.
Head headOf(const QJsonObject& o) {
    return Head{o.value(key::uid).toString(), o.value(key::title).toString(),
                o.value(key::revision).toString(), o.value(key::pageCount).toInt()};
}

Failure damaged(const QString& path, const QString& what) {
    return Failure{QStringLiteral("%1 已损坏（%2）").arg(path, what)};
}

}  // namespace

QString cellFileName(char32_t character, int repeat, const QString& revision,
                     const QString& headRevision) {
    const QString name = wire::codePointName(character);
    // Only a revision that differs from the head's goes into the name, which keeps its images from
    // overwriting those of the head revision.
    if (revision.isEmpty() || revision == headRevision)
        return QStringLiteral("%1/%1_%2.png").arg(name).arg(repeat);
    return QStringLiteral("%1/%1_%2.r%3.png").arg(name).arg(repeat).arg(revision);
}

QByteArray cellText(const Cell& c) {
    QJsonArray corners;
    for (const QPointF& p : c.corners)
        corners.append(QJsonArray{rounded(p.x(), 100), rounded(p.y(), 100)});
    // The character is stored twice, as code and as text; read() goes by the code alone.
    QJsonObject o{
        {key::code, wire::codePointCode(c.character)},
        {key::character, QString::fromUcs4(&c.character, 1)},
        {key::repeat, c.repeat},
        {key::page, c.page},
        {key::scan, c.scan},
        {key::file, c.file},
        {key::residualMm, rounded(c.residualMm, 1000)},
        {key::blank, c.blank},
        {key::doubtful, c.doubtful},
        {key::clipped, c.clipped},
        {key::inkMm2, rounded(c.inkMm2, 10)},
        {key::corners, corners},
        {key::inner, QJsonArray{rounded(c.inner.x(), 100), rounded(c.inner.y(), 100),
                                rounded(c.inner.width(), 100), rounded(c.inner.height(), 100)}}};
    if (c.scanPage > 0) o.insert(key::scanPage, c.scanPage);
    if (!c.revision.isEmpty()) o.insert(key::revision, c.revision);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

bool write(QIODevice& out, const Head& head, const QList<Page>& pages,
           const QList<QByteArray>& cellTexts) {
    // Written piece by piece: the cells are text already, and only one copy of them is held.
    QJsonArray pageArray;
    for (const Page& p : pages) pageArray.append(pageJson(p));
    // QJsonObject writes its keys sorted, so revision, title and uid come after the pages: the
    // head is complete only once the text reaches the cells.
    const QJsonObject top{{key::uid, head.uid},
                          {key::title, head.title},
                          {key::revision, head.revision},
                          {key::pageCount, head.pageCount},
                          {key::pages, pageArray}};
    // Compact text has no line breaks, and those inside strings are escaped, so the marker, which
    // contains some, cannot occur earlier than where it is written.
    QByteArray text = QJsonDocument(top).toJson(QJsonDocument::Compact);
    text.chop(1);  // the closing brace; the cells follow
    bool ok = out.write(text + kCellsStart) > 0;
    bool first = true;
    for (const QByteArray& cells : cellTexts) {
        // Empty pieces are skipped before a separator is written: A, an empty piece and B give A,
        // one separator, B. After a failed write the remaining pieces are skipped too.
        if (!ok || cells.isEmpty()) continue;
        if (!first) ok = out.write(",\n") == 2;
        ok = ok && out.write(cells) == cells.size();
        first = false;
    }
    // Four bytes: line break, bracket, brace, line break. The brace stands in for the one chopped
    // off above; without cells the result is an empty array, still valid JSON.
    return ok && out.write("\n]}\n") == 4;
}

Result<void> write(const QString& path, const Head& head, const QList<Page>& pages,
                   const QList<QByteArray>& cellTexts) {
    QSaveFile file(path);
    // The chain stops at the first failure, before commit(), so a manifest already at path stays
    // as it was.
    if (file.open(QIODevice::WriteOnly) && write(file, head, pages, cellTexts) && file.commit())
        return {};
    return Failure{QStringLiteral("无法写入 %1：%2").arg(path, SystemErrorText::fromFile(file))};
}

Result<Manifest> read(const QByteArray& json, const QString& path) {
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return damaged(path, parseError.error != QJsonParseError::NoError
                                 ? parseError.errorString()
                                 : QStringLiteral("不是 JSON 对象"));
    const QJsonObject o = doc.object();
    Manifest m;
    // The head is read first because its revision is the default for the pages and cells below.
    m.head = headOf(o);
    for (const QJsonValue& v : o.value(key::pages).toArray()) {
        const QJsonObject p = v.toObject();
        // Filled by position: the values must keep the order of the fields in Page.
        Page page{p.value(key::page).toInt(),
                  p.value(key::scan).toString(),
                  p.value(key::residualMm).toDouble(),
                  p.value(key::turned).toBool(),
                  p.value(key::scanPage).toInt(),
                  p.value(key::revision).toString(m.head.revision),
                  guidesOf(p.value(key::guides).toObject())};
        // toInt() gives 0 for a missing value or one that is not a whole number, so those are
        // refused here as well.
        if (page.page < 1) return damaged(path, QStringLiteral("页号无效"));
        m.pages.append(page);
    }
    const QJsonArray cells = o.value(key::cells).toArray();
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const QJsonObject c = cells.at(i).toObject();
        Cell cell;
        cell.character = wire::codePointOfCode(c.value(key::code).toString());
        cell.repeat = c.value(key::repeat).toInt();
        cell.page = c.value(key::page).toInt();
        cell.scan = c.value(key::scan).toString();
        cell.file = c.value(key::file).toString();
        cell.residualMm = c.value(key::residualMm).toDouble();
        // A missing flag counts as blank, the same default as in Cell.
        cell.blank = c.value(key::blank).toBool(true);
        cell.doubtful = c.value(key::doubtful).toBool();
        cell.clipped = c.value(key::clipped).toBool();
        const QJsonArray inner = c.value(key::inner).toArray();
        // With any other count inner stays empty, which means that there is no inner frame.
        if (inner.size() == 4)
            cell.inner = QRectF(inner.at(0).toDouble(), inner.at(1).toDouble(),
                                inner.at(2).toDouble(), inner.at(3).toDouble());
        cell.inkMm2 = c.value(key::inkMm2).toDouble();
        cell.scanPage = c.value(key::scanPage).toInt();
        cell.revision = c.value(key::revision).toString(m.head.revision);
        const QJsonArray corners = c.value(key::corners).toArray();
        // Corners that are missing stay at (0, 0), and any beyond four are ignored.
        for (int k = 0; k < 4 && k < corners.size(); ++k) {
            const QJsonArray xy = corners.at(k).toArray();
            cell.corners[k] = QPointF(xy.at(0).toDouble(), xy.at(1).toDouble());
        }
        // A missing repeat or page has become 0 and fails here. The message counts cells from 1,
        // so index 0 is reported as cell 1.
        if (cell.character == 0 || cell.repeat < 1 || cell.page < 1)
            return damaged(path, QStringLiteral("第 %1 个格子无效").arg(i + 1));
        m.cells.append(cell);
    }
    return m;
}

std::optional<Head> readHead(const QByteArray& start) {
    const qsizetype cells = start.indexOf(kCellsStart);
    // Also the result when start ends within the pages: the caller must pass enough to include the
    // marker.
    if (cells < 0) return std::nullopt;
    // The marker begins with the comma after the last head key, so the text before it lacks only
    // the brace that write() took off.
    const QJsonDocument doc = QJsonDocument::fromJson(start.left(cells) + '}');
    if (!doc.isObject()) return std::nullopt;
    return headOf(doc.object());
}

Result<Manifest> readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure{
            QStringLiteral("无法读取 %1：%2").arg(path, SystemErrorText::fromFile(file))};
    return read(file.readAll(), path);
}

}  // namespace manifest
