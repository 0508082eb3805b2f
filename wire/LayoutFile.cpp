/*
 * Writes a page layout as JSON text and reads it back, with the key names held once for both
 * directions. The writer puts the head first, then takes the cells one by one from a callback. The
 * reader parses the whole text, checks the head before the first cell, then hands each checked
 * cell to a callback; the one-argument readLayoutFile uses that to collect them into a list.
 * Coordinates and sizes are in px at 72 to the inch, mostly rounded to hundredths; the mm values
 * beside them are not read back.
 */
#include "LayoutFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace wire {

namespace {

// The keys of the file, written and read here only.
namespace key {
constexpr QLatin1StringView uid{"uid"}, title{"title"}, revision{"revision"};
constexpr QLatin1StringView pageWidth{"pageWidth"}, pageHeight{"pageHeight"};
constexpr QLatin1StringView pageCount{"pageCount"}, columns{"columns"}, rows{"rows"};
constexpr QLatin1StringView writeCount{"writeCount"}, pxPerMm{"pxPerMm"};
constexpr QLatin1StringView innerWidth{"innerWidth"}, innerHeight{"innerHeight"};
constexpr QLatin1StringView guides{"guides"}, tian{"tian"}, mi{"mi"}, centre{"centre"};
constexpr QLatin1StringView refLines{"refLines"}, outerLineWidth{"outerLineWidth"};
constexpr QLatin1StringView innerLineWidth{"innerLineWidth"};
constexpr QLatin1StringView marks{"marks"}, present{"present"}, reason{"reason"};
constexpr QLatin1StringView diameter{"diameter"}, diameterMm{"diameterMm"};
constexpr QLatin1StringView centres{"centres"}, code{"code"}, modules{"modules"};
constexpr QLatin1StringView moduleSize{"moduleSize"}, moduleSizeMm{"moduleSizeMm"};
constexpr QLatin1StringView x{"x"}, y{"y"}, xMm{"xMm"}, yMm{"yMm"};
constexpr QLatin1StringView width{"width"}, height{"height"};
constexpr QLatin1StringView widthMm{"widthMm"}, heightMm{"heightMm"};
constexpr QLatin1StringView cells{"cells"}, page{"page"};
}  // namespace key

double rounded(double v, double unit = 100) {
    return std::round(v * unit) / unit;
}

QByteArray jsonString(const QString& text) {
    // QJsonDocument does the escaping; strip the surrounding array brackets.
    const QByteArray doc = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return doc.mid(1, doc.size() - 2);
}

QJsonObject pointJson(const QPointF& at, double pxPerMm) {
    return {{key::x, rounded(at.x())},
            {key::y, rounded(at.y())},
            {key::xMm, rounded(at.x() / pxPerMm)},
            {key::yMm, rounded(at.y() / pxPerMm)}};
}

// A missing or non-numeric coordinate reads as 0 without an error, so callers have to check that
// the object is there.
QPointF pointOf(const QJsonValue& v) {
    const QJsonObject o = v.toObject();
    return {o.value(key::x).toDouble(), o.value(key::y).toDouble()};
}

QJsonObject marksJson(const LayoutMarks& m, double pxPerMm) {
    if (!m.present) return {{key::present, false}, {key::reason, m.reason}};
    QJsonArray centres;
    for (const QPointF& at : m.centres) centres.append(pointJson(at, pxPerMm));
    // The code's object starts as its top left point and gains its size, so marksOf can pass the
    // same object to pointOf.
    QJsonObject code = pointJson(m.code.topLeft(), pxPerMm);
    code.insert(key::width, rounded(m.code.width()));
    code.insert(key::height, rounded(m.code.height()));
    code.insert(key::widthMm, rounded(m.code.width() / pxPerMm));
    code.insert(key::heightMm, rounded(m.code.height() / pxPerMm));
    code.insert(key::modules, m.codeModules);
    // Four decimals, as an error in one module adds up along a row: 0.005 px across 50 modules
    // would be 0.25 px.
    code.insert(key::moduleSize, rounded(m.moduleSize, 1e4));
    code.insert(key::moduleSizeMm, rounded(m.moduleSize / pxPerMm));
    return {{key::present, true},
            {key::diameter, rounded(m.diameter)},
            {key::diameterMm, rounded(m.diameter / pxPerMm)},
            {key::centres, centres},
            {key::code, code}};
}

// An absent marks object counts as no marks with an empty reason, not as a failure. Once present
// is true, four centres and a non-empty code object are required, but numbers missing inside them
// still read as 0.
Result<LayoutMarks> marksOf(const QJsonObject& m) {
    LayoutMarks marks;
    marks.present = m.value(key::present).toBool();
    marks.reason = m.value(key::reason).toString();
    if (!marks.present) return marks;
    const QJsonArray centres = m.value(key::centres).toArray();
    const QJsonObject code = m.value(key::code).toObject();
    if (centres.size() != 4 || code.isEmpty())
        return Failure{QStringLiteral("布局文件里定位标记或页码二维码的位置不完整")};
    for (int i = 0; i < 4; ++i) marks.centres[i] = pointOf(centres.at(i));
    marks.diameter = m.value(key::diameter).toDouble();
    marks.code = QRectF(pointOf(code), QSizeF(code.value(key::width).toDouble(),
                                              code.value(key::height).toDouble()));
    marks.codeModules = code.value(key::modules).toInt();
    marks.moduleSize = code.value(key::moduleSize).toDouble();
    return marks;
}

QJsonObject guidesJson(const LayoutGuides& g) {
    QJsonArray refLines;
    for (double y : g.refLines) refLines.append(rounded(y));
    return {{key::tian, g.tian},
            {key::mi, g.mi},
            {key::centre, g.centre},
            {key::refLines, refLines},
            {key::outerLineWidth, rounded(g.outerLineWidth)},
            {key::innerLineWidth, rounded(g.innerLineWidth)}};
}

LayoutGuides guidesOf(const QJsonObject& g) {
    LayoutGuides guides;
    guides.tian = g.value(key::tian).toBool();
    guides.mi = g.value(key::mi).toBool();
    guides.centre = g.value(key::centre).toBool();
    for (const QJsonValue& y : g.value(key::refLines).toArray())
        guides.refLines.append(y.toDouble());
    guides.outerLineWidth = g.value(key::outerLineWidth).toDouble();
    guides.innerLineWidth = g.value(key::innerLineWidth).toDouble();
    return guides;
}

void appendKey(QByteArray& out, QLatin1StringView name) {
    out.append('"');
    out.append(name.data(), name.size());
    out.append("\":");
}

}  // namespace

// Upper-case hex padded to at least four digits: U+41 gives 0041, U+20000 gives 20000.
QString codePointCode(char32_t c) {
    return QStringLiteral("%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
}

// Returns 0 for whatever is not a usable code, so U+0000 itself cannot be stored; the cell reader
// treats 0 as invalid.
char32_t codePointOfCode(const QString& code) {
    if (code.isEmpty() || code.size() > 6) return 0;
    // Hex digits only: no sign, space or "0x" that the number parser would let through.
    for (const QChar c : code) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f'))) return 0;
    }
    bool ok = false;
    const uint value = code.toUInt(&ok, 16);
    // Six hex digits reach FFFFFF, beyond the last code point 10FFFF, and D800 to DFFF are halves
    // of UTF-16 pairs, not characters.
    if (!ok || value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return char32_t(value);
}

QString codePointName(char32_t c) {
    return QStringLiteral("U+") + codePointCode(c);
}

void appendHundredths(QByteArray& out, double value) {
    // Rounding happens once, to a whole number of hundredths, so carries come out right: 1.999
    // becomes 200 and prints as 2, 12.3 becomes 1230 and prints as 12.3.
    long long hundredths = std::llround(value * 100.0);
    // The sign is taken off first: for -0.5 the whole part, -50 / 100, is 0 and would lose it.
    if (hundredths < 0) {
        out.append('-');
        hundredths = -hundredths;
    }
    out.append(QByteArray::number(hundredths / 100));
    const int frac = int(hundredths % 100);
    if (frac == 0) return;
    out.append('.');
    // The tenths digit is written even when it is 0, so 5 hundredths give .05; a closing zero is
    // dropped, so 30 give .3.
    out.append(char('0' + frac / 10));
    if (frac % 10) out.append(char('0' + frac % 10));
}

// cellAt is asked for each index once, from 0 upwards, so the cells need not exist as a list. It
// has to return them in page order, or readLayoutFile will refuse the result.
QByteArray writeLayoutFile(const LayoutHeader& h, qint64 cellCount,
                           const std::function<LayoutCell(qint64)>& cellAt) {
    QByteArray out;
    out.reserve(256 + cellCount * 80);
    out.append('{');
    appendKey(out, key::uid);
    out.append(jsonString(h.uid));
    out.append(',');
    appendKey(out, key::title);
    out.append(jsonString(h.title));
    out.append(",\"unit\":\"px\",\"pxPerInch\":72,");
    appendKey(out, key::pageWidth);
    appendHundredths(out, h.pageWidth);
    out.append(',');
    appendKey(out, key::pageHeight);
    appendHundredths(out, h.pageHeight);
    for (const auto& [name, value] :
         {std::pair{key::pageCount, qint64(h.pageCount)},
          std::pair{key::columns, qint64(h.columns)}, std::pair{key::rows, qint64(h.rows)},
          std::pair{key::writeCount, h.writeCount}}) {
        out.append(',');
        appendKey(out, name);
        out.append(QByteArray::number(value));
    }
    // The rest of the head goes through QJsonObject; the cells stay hand-written, being many.
    const QJsonObject rest{{key::revision, h.revision},
                           {key::pxPerMm, h.pxPerMm},
                           {key::innerWidth, rounded(h.innerWidth)},
                           {key::innerHeight, rounded(h.innerHeight)},
                           {key::guides, guidesJson(h.guides)},
                           {key::marks, marksJson(h.marks, h.pxPerMm)}};
    // The outer braces are cut off so that these members join the object already open in out.
    const QByteArray restText = QJsonDocument(rest).toJson(QJsonDocument::Compact);
    out.append(',');
    out.append(restText.mid(1, restText.size() - 2));
    out.append(',');
    appendKey(out, key::cells);
    out.append('[');
    for (qint64 i = 0; i < cellCount; ++i) {
        const LayoutCell c = cellAt(i);
        if (i) out.append(',');
        out.append("\n{");
        appendKey(out, key::page);
        out.append(QByteArray::number(c.page));
        for (const auto& [name, value] :
             {std::pair{key::x, c.frame.x()}, std::pair{key::y, c.frame.y()},
              std::pair{key::width, c.frame.width()}, std::pair{key::height, c.frame.height()}}) {
            out.append(',');
            appendKey(out, name);
            appendHundredths(out, value);
        }
        out.append(',');
        appendKey(out, key::code);
        out.append('"');
        out.append(codePointCode(c.character).toLatin1());
        out.append("\"}");
    }
    out.append("\n]}\n");
    return out;
}

// Cells go to onCell as they are checked, so a failure can come after some were delivered, and the
// caller must then discard them. During the calls the head has already passed its checks and pages
// never decrease, but the header itself is returned only at the end.
Result<LayoutHeader> readLayoutFile(const QByteArray& json,
                                    const std::function<Result<void>(const LayoutCell&)>& onCell) {
    QJsonParseError parseError{};
    const QJsonObject o = QJsonDocument::fromJson(json, &parseError).object();
    // Valid JSON that is an array, or an empty object, ends here too, since object() is then
    // empty.
    if (parseError.error != QJsonParseError::NoError || o.isEmpty())
        return Failure{QStringLiteral("布局文件不是有效的 JSON：%1").arg(parseError.errorString())};
    LayoutHeader h;
    h.uid = o.value(key::uid).toString();
    h.title = o.value(key::title).toString();
    h.revision = o.value(key::revision).toString();
    h.pageWidth = o.value(key::pageWidth).toDouble();
    h.pageHeight = o.value(key::pageHeight).toDouble();
    h.pageCount = o.value(key::pageCount).toInt();
    h.columns = o.value(key::columns).toInt();
    h.rows = o.value(key::rows).toInt();
    // Without these two keys, writeCount is 1 and pxPerMm is 72 / 25.4, about 2.83.
    h.writeCount = o.value(key::writeCount).toInteger(1);
    h.pxPerMm = o.value(key::pxPerMm).toDouble(72.0 / 25.4);
    h.innerWidth = o.value(key::innerWidth).toDouble();
    h.innerHeight = o.value(key::innerHeight).toDouble();
    // Absent numbers were read as 0, so one test catches both missing and senseless values;
    // columns and rows are not tested.
    if (h.uid.isEmpty() || h.pageWidth <= 0 || h.pageHeight <= 0 || h.pageCount <= 0 ||
        h.writeCount <= 0)
        return Failure{QStringLiteral("布局文件缺少 uid、页面尺寸、页数或书写遍数")};
    if (h.revision.isEmpty())
        return Failure{
            QStringLiteral("布局文件没有版本号：模板生成得太早，请重新生成模板并重新打印")};
    h.guides = guidesOf(o.value(key::guides).toObject());
    Result<LayoutMarks> marks = marksOf(o.value(key::marks).toObject());
    if (!marks.ok()) return marks.asFailure();
    h.marks = std::move(marks).value();

    const QJsonArray cells = o.value(key::cells).toArray();
    int previousPage = 1;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const QJsonObject c = cells.at(i).toObject();
        LayoutCell cell;
        cell.page = c.value(key::page).toInt();
        cell.frame = QRectF(c.value(key::x).toDouble(), c.value(key::y).toDouble(),
                            c.value(key::width).toDouble(), c.value(key::height).toDouble());
        cell.character = codePointOfCode(c.value(key::code).toString());
        // Pages may repeat or go up but not back: 1, 1, 2 passes, 2, 1 does not. Starting from 1
        // also refuses an absent page, read as 0.
        if (cell.page < previousPage || cell.page > h.pageCount || cell.character == 0 ||
            cell.frame.isEmpty())
            return Failure{QStringLiteral("布局文件第 %1 个格子无效").arg(i + 1)};
        previousPage = cell.page;
        if (const Result<void> taken = onCell(cell); !taken.ok()) return taken.asFailure();
    }
    if (cells.isEmpty()) return Failure{QStringLiteral("布局文件里没有格子")};
    return h;
}

// The cells gather in a local layout, which is dropped if the reader fails partway, so a caller
// gets a complete layout or the failure.
Result<TemplateLayout> readLayoutFile(const QByteArray& json) {
    TemplateLayout layout;
    Result<LayoutHeader> header = readLayoutFile(json, [&layout](const LayoutCell& cell) {
        layout.cells.append(cell);
        return Result<void>();
    });
    if (!header.ok()) return header.asFailure();
    layout.header = std::move(header).value();
    return layout;
}

}  // namespace wire
