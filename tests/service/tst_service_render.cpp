// What a page, layout.json and the viewer hold for a given set of parameters.
#include "Gb2312.h"
#include "layout/CharacterTable.h"
#include "layout/HintFontMetrics.h"
#include "layout/PageLayout.h"
#include "layout/TemplateRevision.h"
#include "render/LayoutJson.h"
#include "render/PageRenderer.h"
#include "render/TemplateSource.h"
#include "render/ViewerPage.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>
#include <QXmlStreamReader>

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <functional>

using Mutation = std::function<void(TemplateParams&)>;
Q_DECLARE_METATYPE(Mutation)

namespace {

// The baseline for the pages. With the hint on top a block is 60 + 12 = 72 high and rows are 72 +
// 8 = 80 apart; several tests below work with these numbers. The title holds characters that XML
// must escape, so each page that prints it tests the escaping too.
TemplateParams params() {
    TemplateParams p;
    p.Title = QStringLiteral("练习 <1> & \"2\"");
    p.Uid = QStringLiteral("534a5281-21fa-4954-92c8-92ca5e4ff50a");
    p.MarginL = p.MarginT = p.MarginR = 30;
    p.MarginB = 40;
    p.PaddingX = p.PaddingY = 8;
    p.WidthOut = p.HeightOut = 60;
    p.WidthInRadio = p.HeightInRadio = 0.5f;
    p.TipSize = 12;
    p.WriteCount = 1;
    p.OutFrameColor = QStringLiteral("#102030");
    p.InFrameColor = QStringLiteral("#C0C0C080");
    p.OutFrameWidth = 1;
    p.InFrameWidth = 0.5f;
    return p;
}

// What one page holds, read back from its SVG.
struct PageContent {
    // Kept as the raw attribute text, so that tests compare the unit and the decimals and not just
    // a number.
    QString width, height, viewBox;
    QMap<QString, int> subPaths;  // path class -> number of sub-paths
    QMap<QString, QString> strokes;
    // hints[i] belongs to hintPositions[i] and footer[i] to footerBaselines[i]; read() appends to
    // both lists of a pair together.
    QStringList hints, footer;
    QList<QPointF> hintPositions;
    QList<double> footerBaselines;
    double footerSize = 0;
    // Stays false until the whole page has been read without an error.
    bool wellFormed = false;
};

// Walks the page once and remembers the class of the group it is in, which tells hint text from
// the rest. Text outside a hint group is taken for the footer.
PageContent read(const QByteArray& svg) {
    PageContent c;
    QXmlStreamReader xml(svg);
    QString group;
    while (!xml.atEnd()) {
        xml.readNext();
        // Any closing group clears the name, so this reading suits groups that are not nested.
        if (xml.isEndElement() && xml.name() == QLatin1String("g")) group.clear();
        if (!xml.isStartElement()) continue;
        const auto a = xml.attributes();
        if (xml.name() == QLatin1String("svg")) {
            c.width = a.value("width").toString();
            c.height = a.value("height").toString();
            c.viewBox = a.value("viewBox").toString();
        } else if (xml.name() == QLatin1String("path")) {
            const QString kind = a.value("class").toString();
            // A sub-path starts with an absolute M, so counting that letter counts frames, lines
            // or discs however many share one path element.
            c.subPaths[kind] += int(a.value("d").count(u'M'));
            // With several paths of one class the last stroke is kept, while the sub-path counts
            // add up.
            c.strokes[kind] = a.value("stroke").toString();
        } else if (xml.name() == QLatin1String("g")) {
            group = a.value("class").toString();
            if (group == QLatin1String("footer")) c.footerSize = a.value("font-size").toDouble();
        } else if (xml.name() == QLatin1String("text")) {
            const QPointF at(a.value("x").toDouble(), a.value("y").toDouble());
            // Gives the text with its entities decoded, so tests compare it with the characters
            // they passed in.
            const QString text = xml.readElementText();
            if (group == QLatin1String("hint")) {
                c.hints.append(text);
                c.hintPositions.append(at);
            } else {
                c.footer.append(text);
                c.footerBaselines.append(at.y());
            }
        }
    }
    // The loop also ends at the first error, so this is what tells a complete page from a broken
    // one.
    c.wellFormed = !xml.hasError();
    return c;
}

// The box a path of absolute M, H and V commands covers (relative arcs not followed).
QRectF pathBox(const QByteArray& svg, const QString& kind) {
    // Covers the first element of the class alone. For M10 20H30V40 the box runs from (10, 20) to
    // (30, 40).
    QXmlStreamReader xml(svg);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.attributes().value("class") != kind) continue;
        const QString d = xml.attributes().value("d").toString();
        // The numbers must be separated by spaces. A lower-case letter ends the match, which is
        // how the relative arcs drop out.
        static const QRegularExpression command(QStringLiteral("([MHV])([-0-9. ]+)"));
        // The box starts inside out, so the first point sets both its minimum and its maximum.
        double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
        for (const auto& m : command.globalMatch(d)) {
            const QStringList n = m.captured(2).split(u' ', Qt::SkipEmptyParts);
            const QChar c = m.captured(1).at(0);
            if (c != u'V')
                x0 = std::min(x0, n.at(0).toDouble()), x1 = std::max(x1, n.at(0).toDouble());
            // M carries y as its second number and V as its first. H has none, so the current
            // minimum stands in for it and the next line skips the update.
            const double y = c == u'M' ? n.at(1).toDouble() : c == u'V' ? n.at(0).toDouble() : y0;
            if (c != u'H') y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
        return QRectF(QPointF(x0, y0), QPointF(x1, y1));
    }
    return {};
}

// The first n characters in the table's own order, beginning with 啊 (554A). Asking for more than
// the table holds returns the whole table.
QList<char32_t> characters(int n) {
    return tableCharacters(wire::gb2312Hanzi(false)).mid(0, n);
}

}  // namespace

// The tests share one path: parameters go through planLayout, and that plan goes with the same
// parameters and characters into renderPageSvg or layoutJson. The plan counts cells, so its second
// argument is the number of characters times WriteCount.
class RenderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pageElements_data();
    void pageElements();
    void pageSizeAndFooter();
    void footerStaysOutOfTheCells_data();
    void footerStaysOutOfTheCells();
    void writeCountRepeatsCharacters();
    void hintTextSitsInTheHintArea_data();
    void hintTextSitsInTheHintArea();
    void charactersAreEscaped();
    void pagesDropWhatXmlCannotHold_data();
    void pagesDropWhatXmlCannotHold();
    void layoutJsonDescribesEveryCell();
    void marksStayClearOfTheContent_data();
    void marksStayClearOfTheContent();
    void noRoomLeavesNoMarks_data();
    void noRoomLeavesNoMarks();
    void revisionFollowsTheContent();
    void keptRecordRendersAsWhenPrinted();
    void drawnHintsKeepClearOfTheFrames_data();
    void drawnHintsKeepClearOfTheFrames();
    void viewerListsEveryPage();
    void viewerLinksEveryRevision_data();
    void viewerLinksEveryRevision();
    void fontNameMatchesInViewerAndPages_data();
    void fontNameMatchesInViewerAndPages();
};

void RenderTest::pageElements_data() {
    QTest::addColumn<Mutation>("mutate");
    QTest::addColumn<QString>("kind");
    // A negative number is a minimum for the whole page instead, for what is drawn once per page
    // and not per cell.
    QTest::addColumn<int>("perCell");  // sub-paths of that kind per cell
    auto row = [](const char* name, Mutation m, const char* kind, int perCell) {
        QTest::newRow(name) << m << QString::fromLatin1(kind) << perCell;
    };
    row(
        "outer frame", [](TemplateParams&) {}, "outer", 1);
    row(
        "no outer frame at width 0", [](TemplateParams& p) { p.OutFrameWidth = 0; }, "outer", 0);
    row(
        "inner frame", [](TemplateParams&) {}, "inner", 1);
    row(
        "no inner frame at ratio 0", [](TemplateParams& p) { p.WidthInRadio = 0; }, "inner", 0);
    row(
        "no grid", [](TemplateParams&) {}, "grid", 0);
    row(
        "tian grid", [](TemplateParams& p) { p.TianGridVisible = true; }, "grid", 2);
    row(
        "mi grid", [](TemplateParams& p) { p.MiGridVisible = true; }, "grid", 4);
    row(
        "centre mark", [](TemplateParams& p) { p.CenterVisible = true; }, "centre", 2);
    row(
        "reference lines",
        [](TemplateParams& p) {
            p.HorReflineList = {10, 30, 50};
        },
        "refline", 3);
    // Lines at or below the frame's bottom, and non-positive ones, are left out.
    row(
        "reference lines beyond the cell",
        [](TemplateParams& p) {
            // Of the five, 10 alone lies inside the 60 px frame: 60 is its bottom edge, 75 is
            // below it, and 0 and -5 are not positive.
            p.HorReflineList = {10, 60, 75, 0, -5};
        },
        "refline", 1);
    row(
        "confirm box", [](TemplateParams& p) { p.GlyphConfirmBoxVisible = true; }, "confirm", 1);
    row(
        "no confirm box", [](TemplateParams&) {}, "confirm", 0);
    row(
        "no confirm box without hint",
        [](TemplateParams& p) { p.GlyphConfirmBoxVisible = true, p.TipSize = 0; }, "confirm", 0);
    // At least four per page by this column; the test then asks for exactly four.
    row(
        "registration marks", [](TemplateParams&) {}, "registration", -4);
    row(
        "page code", [](TemplateParams&) {}, "pagecode", -1);
}

void RenderTest::pageElements() {
    QFETCH(Mutation, mutate);
    QFETCH(QString, kind);
    QFETCH(int, perCell);
    TemplateParams p = params();
    mutate(p);
    // Twenty cells fit on the first page, so the count of any element drawn per cell must be a
    // multiple of 20.
    const QList<char32_t> chars = characters(20);
    const auto layout = planLayout(p, chars.size());
    QVERIFY(layout.ok());
    const PageContent page = read(renderPageSvg(p, *layout, chars, 0, {}));
    QVERIFY(page.wellFormed);
    // Negative: at least that many per page (four discs; a code of many module runs).
    if (perCell < 0) QVERIFY2(page.subPaths.value(kind) >= -perCell, qPrintable(kind));
    if (kind == QLatin1String("registration")) QCOMPARE(page.subPaths.value(kind), 4);
    if (perCell >= 0) QCOMPARE(page.subPaths.value(kind), perCell * 20);
    // Without a hint size there is no hint text at all; otherwise there is one text per cell.
    QCOMPARE(page.hints.size(), p.TipSize > 0 ? 20 : 0);
}

void RenderTest::pageSizeAndFooter() {
    TemplateParams p = params();
    // A3 on its side is 420 by 297 mm, which at 72 px to 25.4 mm gives the 1190.55 by 841.89
    // expected below.
    p.PaperSizeTag = 1;
    p.PaperDirectionTag = 1;
    const QList<char32_t> chars = characters(300);
    const auto layout = planLayout(p, chars.size());
    QVERIFY(layout.ok());
    // Makes sure the last page is not also the first, or the page number and the cell count below
    // would prove little.
    QVERIFY(layout->pageCount >= 2);
    const PageContent last =
        read(renderPageSvg(p, *layout, chars, layout->pageCount - 1, {{}, p.Title, p.Uid}));
    QVERIFY(last.wellFormed);
    QCOMPARE(last.width, QStringLiteral("1190.55pt"));
    QCOMPARE(last.height, QStringLiteral("841.89pt"));
    QCOMPARE(last.viewBox, QStringLiteral("0 0 1190.55 841.89"));
    QVERIFY(last.footer.contains(p.Title));  // escaped on the way in, read back whole
    QVERIFY(last.footer.contains(p.Uid));
    // arg() fills both places with the same number, because the page shown is the last one.
    QVERIFY(last.footer.contains(QStringLiteral("第 %1 / %1 页").arg(layout->pageCount)));
    QVERIFY(std::any_of(last.footer.begin(), last.footer.end(),
                        [](const QString& t) { return t.startsWith(u'©'); }));
    // The last page may be partly filled, so its hints are compared with the cells on that page
    // and not with a full one.
    QCOMPARE(last.hints.size(), layout->cellsOnPage(layout->pageCount - 1));
    QCOMPARE(last.strokes.value("outer"), QStringLiteral("#102030"));

    p.CopyRightLogoImageHidden = true;
    const PageContent hidden = read(renderPageSvg(p, *layout, chars, 0, {{}, p.Title, p.Uid}));
    QVERIFY(std::none_of(hidden.footer.begin(), hidden.footer.end(),
                         [](const QString& t) { return t.startsWith(u'©'); }));
}

void RenderTest::footerStaysOutOfTheCells_data() {
    QTest::addColumn<float>("marginT");
    QTest::addColumn<float>("marginB");
    QTest::addColumn<float>("heightOut");
    QTest::addColumn<bool>("copyright");
    QTest::addColumn<QString>("place");  // margin, below rows or none
    // Blocks are HeightOut + 12 (hint) high, 8 apart.
    QTest::newRow("bottom margin") << 30.f << 40.f << 60.f << true << "margin";
    QTest::newRow("bottom margin, no copyright") << 30.f << 40.f << 60.f << false << "margin";
    // Ten rows end at 30 + 10 * 72 + 9 * 8 = 822: the footer goes in the 19.89 px below them.
    QTest::newRow("no margin, room below the rows") << 30.f << 0.f << 60.f << true << "below rows";
    // Ten rows end 2.89 or 8.89 px short of the edge: 7 px hold one line, 14 px two.
    QTest::newRow("2.89 px below the rows, no copyright") << 0.f << 0.f << 64.7f << false << "none";
    // Ten rows of 64.1 + 12 = 76.1 px and nine gaps of 8 end at 833, which leaves 8.89 px: enough
    // for one line of 7 px.
    QTest::newRow("8.89 px below the rows, no copyright")
        << 0.f << 0.f << 64.1f << false << "below rows";
    QTest::newRow("8.89 px below the rows") << 0.f << 0.f << 64.1f << true << "none";
    // Ten rows fill the page to its edge.
    QTest::newRow("rows reach the edge")
        << 0.f << 0.f << (841.89f - 72) / 10 - 12 << true << "none";
}

void RenderTest::footerStaysOutOfTheCells() {
    QFETCH(float, marginT);
    QFETCH(float, marginB);
    QFETCH(float, heightOut);
    QFETCH(bool, copyright);
    QFETCH(QString, place);
    TemplateParams p = params();
    p.MarginT = marginT;
    p.MarginB = marginB;
    p.HeightOut = heightOut;
    p.CopyRightLogoImageHidden = !copyright;
    // More than a page can hold: fewer than ten frames 60 px wide fit across it, and there are ten
    // rows at most. The first page is therefore full and its lowest row is really there.
    const QList<char32_t> chars = characters(200);
    const auto layout = planLayout(p, chars.size());
    QVERIFY2(layout.ok(), qPrintable(layout.error()));
    const PageContent page = read(renderPageSvg(p, *layout, chars, 0, {{}, p.Title, p.Uid}));
    // A footer that does not fit is left out whole; it neither shrinks nor runs into the cells.
    if (place == QLatin1String("none")) {
        QVERIFY(page.footer.isEmpty());
        return;
    }
    QCOMPARE(page.footer.size(), copyright ? 4 : 3);
    // The band the footer may use: from the margin's top, or from the lowest row's bottom.
    const double lowestRow = layout->frameRect((layout->rows - 1) * layout->columns).bottom();
    const double top = place == QLatin1String("margin") ? layout->pageHeight - marginB : lowestRow;
    // Checks the expectation itself: a margin that began above the lowest row would let the footer
    // overlap the cells and still pass.
    QVERIFY(top >= lowestRow - 0.01);
    // Keeps a footer from being made to fit by shrinking its text until nobody can read it.
    QVERIFY(page.footerSize >= 5);
    for (double baseline : page.footerBaselines) {
        // A line is taken to reach 0.88 of its size above the baseline and 0.12 below it, so the
        // two checks together keep its full height inside the band.
        QVERIFY2(baseline - 0.88 * page.footerSize >= top - 0.01,
                 qPrintable(QString::number(baseline)));
        QVERIFY2(baseline + 0.12 * page.footerSize <= layout->pageHeight + 0.01,
                 qPrintable(QString::number(baseline)));
    }
}

void RenderTest::writeCountRepeatsCharacters() {
    TemplateParams p = params();
    p.WriteCount = 3;
    const QList<char32_t> chars = characters(4);
    // The plan needs the number of cells, 4 * 3 = 12, whereas the renderer gets the four
    // characters and repeats them by WriteCount itself.
    const auto layout = planLayout(p, chars.size() * 3);
    QVERIFY(layout.ok());
    const PageContent page = read(renderPageSvg(p, *layout, chars, 0, {}));
    QStringList expected;
    // The repeats of a character stand side by side: three of the first, then three of the second,
    // and not the whole list three times.
    for (char32_t c : chars)
        for (int i = 0; i < 3; ++i) expected.append(QString::fromUcs4(&c, 1));
    QCOMPARE(page.hints, expected);
}

void RenderTest::hintTextSitsInTheHintArea_data() {
    QTest::addColumn<qint64>("tipPos");
    // MarginL/T 30, frame 60, hint 12: the first hint area's centre.
    QTest::newRow("top") << 0LL;
    QTest::newRow("bottom") << 1LL;
    QTest::newRow("left") << 2LL;
    QTest::newRow("right") << 3LL;
}

void RenderTest::hintTextSitsInTheHintArea() {
    QFETCH(qint64, tipPos);
    TemplateParams p = params();
    p.TipPosTag = tipPos;
    // The two offsets differ in size and sign, so mixing up x and y or losing a minus would show.
    p.TipOffsetX = 2;
    p.TipOffsetY = -3;
    const QList<char32_t> chars = characters(3);
    const auto layout = planLayout(p, chars.size());
    QVERIFY(layout.ok());
    const PageContent page = read(renderPageSvg(p, *layout, chars, 0, {}));
    // hintRect does not include the offsets; the renderer adds them when it places the text, and
    // so must this.
    const QPointF centre = layout->hintRect(1).center() + QPointF(2, -3);
    // Pages write coordinates with two decimals, so the expected value is rounded the same way
    // before comparing.
    QCOMPARE(page.hintPositions.at(1).x(), std::round(centre.x() * 100) / 100);
    QCOMPARE(page.hintPositions.at(1).y(), std::round(centre.y() * 100) / 100);
    const QRectF frame = layout->frameRect(1);
    // In all four positions the hint area belongs beside the frame and not inside it.
    QVERIFY(!frame.contains(layout->hintRect(1).center()));
}

void RenderTest::charactersAreEscaped() {
    TemplateParams p = params();
    // Three characters that XML gives a meaning, and one that takes two QChars and must not be
    // split in writing.
    const QList<char32_t> chars = {U'<', U'&', U'"', U'\U00020000'};
    const auto layout = planLayout(p, chars.size());
    QVERIFY(layout.ok());
    const PageContent page = read(renderPageSvg(p, *layout, chars, 0, {}));
    QVERIFY(page.wellFormed);
    // The reader has decoded the entities by now, so equal text means nothing was escaped twice or
    // left out.
    QCOMPARE(page.hints, (QStringList{"<", "&", "\"", QString::fromUcs4(U"\U00020000")}));
}

void RenderTest::pagesDropWhatXmlCannotHold_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shown");
    QTest::newRow("U+FFFE and U+FFFF") << QStringLiteral("练\uFFFE习\uFFFF") << "练习";
    // XML 1.0 forbids U+0001 outright and merely discourages U+007F and U+0085; all three are
    // expected to go.
    QTest::newRow("controls") << QStringLiteral("a\u0001b\u0085c\u007F") << "abc";
    QTest::newRow("U+FDD0") << QStringLiteral("x\uFDD0y") << "xy";
    QTest::newRow("plane 2 noncharacter") << QString::fromUcs4(U"甲\U0002FFFE") << "甲";
    // Half a surrogate pair has no UTF-8 form, so it has to be dropped before the page is encoded.
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + QStringLiteral("乙") << "乙";
    // The counterpart to the rows above: a valid pair must survive a filter that looks at
    // surrogates.
    QTest::newRow("Extension B stays")
        << QString::fromUcs4(U"\U00020000") << QString::fromUcs4(U"\U00020000");
}

void RenderTest::pagesDropWhatXmlCannotHold() {
    QFETCH(QString, title);
    QFETCH(QString, shown);
    TemplateParams p = params();
    const QList<char32_t> chars = {U'一'};
    const auto layout = planLayout(p, chars.size());
    QVERIFY(layout.ok());
    const QByteArray svg = renderPageSvg(p, *layout, chars, 0, {{}, title, p.Uid});
    QVERIFY(read(svg).wellFormed);
    // The characters must follow one another directly. A replacement character put between 练 and 习
    // would break the match just as the original one would.
    QVERIFY(svg.contains(shown.toUtf8()));
}

void RenderTest::layoutJsonDescribesEveryCell() {
    TemplateParams p = params();
    p.WriteCount = 2;
    const QList<char32_t> chars = characters(150);
    // 150 characters written twice make the 300 cells counted below, enough for a second page.
    const auto layout = planLayout(p, chars.size() * 2);
    QVERIFY(layout.ok());
    QJsonParseError parseError{};
    const QJsonObject json =
        QJsonDocument::fromJson(layoutJson(p, *layout, chars), &parseError).object();
    QCOMPARE(parseError.error, QJsonParseError::NoError);
    QCOMPARE(json.value("title").toString(), p.Title);
    QCOMPARE(json.value("pageWidth").toDouble(), 595.28);
    QCOMPARE(json.value("pageCount").toInt(), layout->pageCount);
    const QJsonArray cells = json.value("cells").toArray();
    QCOMPARE(cells.size(), 300);
    const int perPage = layout->cellsPerPage();
    // The fourth cell of the second page. Its page is 2 because layout.json counts pages from 1,
    // while its place is that of cell 3 on any page.
    const QJsonObject cell = cells.at(perPage + 3).toObject();
    QCOMPARE(cell.value("page").toInt(), 2);
    const QRectF frame = layout->frameRect(3);
    QCOMPARE(cell.value("x").toDouble(), std::round(frame.x() * 100) / 100);
    QCOMPARE(cell.value("y").toDouble(), std::round(frame.y() * 100) / 100);
    QCOMPARE(cell.value("width").toDouble(), 60.0);
    // With WriteCount 2, cells 2k and 2k + 1 show character k, so the cell's index in the whole
    // list is halved, rounding down.
    QCOMPARE(cell.value("code").toString(), codeText(chars.at((perPage + 3) / 2)));
    QCOMPARE(cells.at(0).toObject().value("code").toString(), QStringLiteral("554A"));
    QCOMPARE(cells.at(1).toObject().value("code").toString(), QStringLiteral("554A"));
}

void RenderTest::marksStayClearOfTheContent_data() {
    QTest::addColumn<Mutation>("mutate");
    auto row = [](const char* name, Mutation m) { QTest::newRow(name) << m; };
    row("10.6 mm margins, room on the right", [](TemplateParams&) {});
    // 42.52 px are 15 mm and 56.69 px are 20 mm, at 72 / 25.4 = 2.835 px per mm.
    row("15 mm margins, grid to the edges", [](TemplateParams& p) {
        p.MarginL = p.MarginT = p.MarginR = 42.52f;
        p.MarginB = 56.69f;
        p.WidthOut = p.HeightOut = 56.69f;
        p.PaddingX = p.PaddingY = 6;
    });
    // The offset pushes the hints 20 px further left, out of their own area and towards the edge,
    // where a mark might otherwise go.
    row("hints on the left, moved out, with confirm boxes", [](TemplateParams& p) {
        p.TipPosTag = 2;
        p.TipOffsetX = -20;
        p.GlyphConfirmBoxVisible = true;
    });
    row("hints below, reference lines, mi grid", [](TemplateParams& p) {
        p.TipPosTag = 1;
        p.TipOffsetY = 10;
        p.HorReflineList = {5, 55};
        p.MiGridVisible = true;
    });
    row("landscape A3", [](TemplateParams& p) {
        p.PaperSizeTag = 1;
        p.PaperDirectionTag = 1;
    });
    // Half of the stroke lies outside the frame, here 1.25 px, so the space taken is larger than
    // frameRect.
    row("thick frames", [](TemplateParams& p) { p.OutFrameWidth = 2.5; });
}

void RenderTest::marksStayClearOfTheContent() {
    QFETCH(Mutation, mutate);
    TemplateParams p = params();
    mutate(p);
    // More than the first page holds even on A3, so all of its cells are in use and there is a
    // later page to compare with.
    const QList<char32_t> chars = characters(400);
    const auto layout = planLayout(p, chars.size());
    QVERIFY2(layout.ok(), qPrintable(layout.error()));
    const QJsonObject json = QJsonDocument::fromJson(layoutJson(p, *layout, chars)).object();
    const QJsonObject marks = json.value("marks").toObject();
    // On failure the reason from layout.json is printed, which says why no marks were placed.
    QVERIFY2(marks.value("present").toBool(), qPrintable(marks.value("reason").toString()));
    const double mm = 72 / 25.4, w = layout->pageWidth, h = layout->pageHeight;
    // 5 mm from every edge, give or take layout.json's rounding to 0.01 px.
    const QRectF printable =
        QRectF(5 * mm, 5 * mm, w - 10 * mm, h - 10 * mm).adjusted(-0.01, -0.01, 0.01, 0.01);

    // What must stay uncovered: frames with their reference lines, hint text, confirm boxes.
    QList<QRectF> content;
    for (int i = 0; i < layout->cellsPerPage(); ++i) {
        // Half the stroke extends past the frame. Thin frames count as at least 0.5 px wide, so
        // the marks keep a little distance from them as well.
        const double line = std::max(p.OutFrameWidth, 0.5f) / 2;
        content.append(layout->frameRect(i).adjusted(-line, -line, line, line));
        // Marks must avoid the text where it is drawn, so the offsets are added to the centre of
        // the hint area.
        const QPointF t = layout->hintRect(i).center() + QPointF(p.TipOffsetX, p.TipOffsetY);
        const double s = p.TipSize;
        content.append(QRectF(t.x() - s / 2, t.y() - s / 2, s, s));
        // The confirm box has the size of the hint and hangs below it, lowered by its own offset.
        if (p.GlyphConfirmBoxVisible)
            content.append(QRectF(t.x() - s / 2, t.y() + s / 2 + p.GlyphConfirmBoxOffset, s, s));
    }
    const auto clearOfContent = [&](const QRectF& r) {
        return std::none_of(content.begin(), content.end(),
                            [&](const QRectF& c) { return c.intersects(r); });
    };

    const double d = marks.value("diameter").toDouble();
    QCOMPARE(marks.value("diameterMm").toDouble(), 4.0);
    QList<QRectF> discs;
    for (const QJsonValue& v : marks.value("centres").toArray()) {
        const QJsonObject c = v.toObject();
        // Both units are stored and have to agree: an x of 30 px is 30 / 2.835, so 10.58 mm.
        QCOMPARE(c.value("xMm").toDouble(), std::round(c.value("x").toDouble() / mm * 100) / 100);
        discs.append(
            QRectF(c.value("x").toDouble() - d / 2, c.value("y").toDouble() - d / 2, d, d));
    }
    QCOMPARE(discs.size(), 4);
    const QJsonObject code = marks.value("code").toObject();
    const QRectF codeBox(code.value("x").toDouble(), code.value("y").toDouble(),
                         code.value("width").toDouble(), code.value("height").toDouble());
    // A code needs an empty border to be read, here four modules wide. That border may not touch
    // the content, though it may reach past the printable area, as the box alone is tested against
    // it.
    const double quiet = 4 * code.value("moduleSize").toDouble();
    QVERIFY(code.value("moduleSizeMm").toDouble() >= 0.4);
    QVERIFY(printable.contains(codeBox));
    QVERIFY(clearOfContent(codeBox.adjusted(-quiet, -quiet, quiet, quiet)));
    for (const QRectF& disc : discs) {
        QVERIFY(printable.contains(disc));
        QVERIFY(clearOfContent(disc));
        // Discs and code are placed in the same free space, so they are checked against each other
        // as well.
        QVERIFY(!disc.intersects(codeBox));
    }

    // Every page draws them where layout.json says.
    for (int page : {0, layout->pageCount - 1}) {
        const QByteArray svg = renderPageSvg(p, *layout, chars, page, {{}, p.Title, p.Uid});
        const QRectF drawn = pathBox(svg, QStringLiteral("pagecode"));
        // Page and layout.json are each rounded to 0.01 px, so the two may differ by a hair.
        QVERIFY(codeBox.adjusted(-0.02, -0.02, 0.02, 0.02).contains(drawn));
        // The finder patterns fill three corners of the symbol.
        QVERIFY(drawn.width() > codeBox.width() - 0.05 && drawn.height() > codeBox.height() - 0.05);
        // The code may change from page to page, but the four discs must be on the first and the
        // last alike.
        QCOMPARE(read(svg).subPaths.value("registration"), 4);
    }
}

void RenderTest::noRoomLeavesNoMarks_data() {
    QTest::addColumn<float>("margin");
    QTest::addColumn<QString>("reason");
    // A grid from edge to edge, and one that leaves the corners free but no band for the code.
    QTest::newRow("no margins") << 0.f << "定位标记";
    // 14.17 px are 5 mm, the same distance that marks have to keep from the edge.
    QTest::newRow("5 mm margins") << 14.17f << "定位标记";
}

void RenderTest::noRoomLeavesNoMarks() {
    QFETCH(float, margin);
    QFETCH(QString, reason);
    TemplateParams p = params();
    p.MarginL = p.MarginT = p.MarginR = p.MarginB = margin;
    p.WidthOut = p.HeightOut = 50;
    // With no padding the grid has no gaps in which a mark could be put.
    p.PaddingX = p.PaddingY = 0;
    const QList<char32_t> chars = characters(300);
    const auto layout = planLayout(p, chars.size());
    QVERIFY2(layout.ok(), qPrintable(layout.error()));
    const QJsonObject json = QJsonDocument::fromJson(layoutJson(p, *layout, chars)).object();
    const QJsonObject marks = json.value("marks").toObject();
    // The default is true, so a missing member fails the test instead of passing for false.
    QCOMPARE(marks.value("present").toBool(true), false);
    QVERIFY2(marks.value("reason").toString().contains(reason),
             qPrintable(marks.value("reason").toString()));
    // Without marks there must be no positions either, or a reader of layout.json could look for
    // discs that were never printed.
    QVERIFY(!marks.contains("centres"));
    const PageContent page = read(renderPageSvg(p, *layout, chars, 0, {{}, p.Title, p.Uid}));
    QVERIFY(page.wellFormed);
    QCOMPARE(page.subPaths.value("registration"), 0);
    QCOMPARE(page.subPaths.value("pagecode"), 0);
    // Leaving out the marks must not cost anything else: the page still has a frame for every
    // cell.
    QCOMPARE(page.subPaths.value("outer"), layout->cellsPerPage());
}

void RenderTest::revisionFollowsTheContent() {
    TemplateParams p = params();
    const QList<char32_t> chars = characters(10);
    const auto layout = planLayout(p, chars.size());
    QVERIFY(layout.ok());
    // The plan is reused for the changed inputs, so a new revision comes from the parameters or
    // the characters themselves. That works because their number stays the same.
    const auto revision = [&](const TemplateParams& q, const QList<char32_t>& c) {
        return QJsonDocument::fromJson(layoutJson(q, *layout, c))
            .object()
            .value("revision")
            .toString();
    };
    const QString first = revision(p, chars);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{8}$")).match(first).hasMatch());
    // The same content must give the same revision each time, so neither the clock nor chance may
    // enter into it.
    QCOMPARE(revision(p, chars), first);
    QList<char32_t> other = chars;
    other[3] = U'永';
    QVERIFY(revision(p, other) != first);
    // An offset moves printed text without changing which cells there are, and that alone has to
    // give a new revision.
    TemplateParams moved = p;
    moved.TipOffsetX = 1;
    QVERIFY(revision(moved, chars) != first);
}

// A record kept before layouts had versions, exactly as it was stored: its sheets are out
// there, so its pages, layout.json and revision must come out as they did when it was printed.
// The digests were taken from the renderer of that time.
void RenderTest::keptRecordRendersAsWhenPrinted() {
    // The members are in key order, as QJsonObject writes them, and none of them names a layout
    // version. Adding one would turn this into a test of something else.
    const QByteArray stored =
        R"({"CenterVisible":true,"CopyRightLogoImageHidden":true,)"
        R"("FontTableTitle":"常用字","GlyphConfirmBoxOffset":2,)"
        R"("GlyphConfirmBoxVisible":true,"HeightInRadio":0.6,"HeightOut":56,)"
        R"("HorReflineList":[14,42],"InFrameColor":"#C0C0C0",)"
        R"("InFrameWidth":0.5,"MarginB":40,"MarginL":42.5,"MarginR":85,)"
        R"("MarginT":36,"MiGridVisible":false,"OutFrameColor":"#202020",)"
        R"("OutFrameWidth":1.5,"PaddingX":6,"PaddingY":9,)"
        R"("PaperDirectionTag":0,"PaperSizeTag":0,"TianGridVisible":true,)"
        R"("TipFontName":"楷体","TipOffsetX":0,"TipOffsetY":-2,"TipPosTag":1,)"
        R"("TipSize":11,"Title":"旧版练习","Uid":)"
        R"("0f4d1a52-6b0e-4c1e-9a57-3d2f8e6b7c10","WidthInRadio":0.6,)"
        R"("WidthOut":56,"WriteCount":3})";
    const QJsonObject record = QJsonDocument::fromJson(stored).object();
    // A slip in the literal would parse to an empty object, and the digests below would then fail
    // without saying why.
    QVERIFY(!record.isEmpty());
    QString text;
    // Three lines of 15 characters, each written three times, make 135 cells and so the two pages
    // expected below. Two of the characters lie outside the BMP.
    for (int i = 0; i < 3; ++i) text += QStringLiteral("永字八法以𠮷𡈽天地玄黄宇宙洪荒\n");
    const Result<TemplateSource> source = templateSource(record, text);
    QVERIFY(source.ok());
    QCOMPARE(source->layout.pageCount, 2);
    // The first 16 hex digits of the hash are enough to notice a change and short enough to keep
    // in the test.
    const auto digest = [](const QByteArray& bytes) {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(16);
    };
    QCOMPARE(*templateRevision(record, text), QStringLiteral("437AF551"));
    // The digests cover every byte, so even a changed space or rounding fails here. New rendering
    // has to leave records without a version as they are; updating the digests would defeat the
    // test.
    QCOMPARE(digest(renderTemplateLayout(*source)), QByteArray("bbe958995f161467"));
    QCOMPARE(digest(renderTemplatePage(*source, 0)), QByteArray("f30e828fa94b0387"));
    QCOMPARE(digest(renderTemplatePage(*source, 1)), QByteArray("97726d768fe4316a"));
}

void RenderTest::drawnHintsKeepClearOfTheFrames_data() {
    QTest::addColumn<qint64>("tipPos");
    QTest::addColumn<float>("offsetY");
    QTest::newRow("上") << 0LL << -2.f;
    // A negative offset moves the text up, which for a hint below the frame means closer to it.
    // This is the case where ink could reach the stroke.
    QTest::newRow("下, offset towards the frame") << 1LL << -2.f;
    QTest::newRow("左") << 2LL << 0.f;
    QTest::newRow("右") << 3LL << 3.f;
}

// The page as librsvg draws it, hint text in the font its box was measured in: no ink comes
// within 1 pt of the outer edge of any frame's stroke. The frames themselves are drawn
// transparent, so every dark pixel there is hint text.
void RenderTest::drawnHintsKeepClearOfTheFrames() {
    QFETCH(qint64, tipPos);
    QFETCH(float, offsetY);
    const QString fontFile =
        QStringLiteral("/usr/share/fonts/truetype/babelstone/BabelStoneHan.ttf");
    // Without this font the measured box and the drawn text would not belong together, so the test
    // is skipped and not failed.
    if (!QFile::exists(fontFile)) QSKIP("the font is not installed");
    TemplateParams p = params();
    p.WidthInRadio = p.HeightInRadio = 0;
    p.InFrameWidth = 0;
    p.OutFrameWidth = 2;
    // The last two digits make the stroke fully transparent, while its width of 2 still counts in
    // the plan.
    p.OutFrameColor = QStringLiteral("#00000000");
    p.CopyRightLogoImageHidden = true;
    p.TipPosTag = tipPos;
    p.TipSize = 14;
    p.TipOffsetY = offsetY;
    // The characters differ in how far their ink reaches: a letter with a descender, flat and tall
    // ones, and two from outside the BMP.
    const QList<char32_t> chars = tableCharacters(QStringLiteral("永𠮷𡈽以g乙丁龍"));
    // Has to be set before planLayout, which is what turns the measured box into room for the
    // hints. It is measured with the very characters that are drawn.
    p.layout = {LayoutVersion::Framed, measureHintBox(fontFile, QString(), chars)};
    const auto layout = planLayout(p, chars.size());
    QVERIFY(layout.ok());
    const QByteArray svg =
        renderPageSvg(p, *layout, chars, 0, {QStringLiteral("BabelStone Han"), p.Title, p.Uid});

    constexpr double scale = 4;  // 288 dpi
    const int w = int(layout->pageWidth * scale), h = int(layout->pageHeight * scale);
    // Cairo hands out this surface black. The page must paint its own background, or every pixel
    // would count as ink.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(surface);
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.constData()),
                                                   gsize(svg.size()), &error);
    QVERIFY(handle);
    // The viewport is four times the page size, so librsvg scales the page to fill the surface.
    const RsvgRectangle viewport{0, 0, double(w), double(h)};
    QVERIFY(rsvg_handle_render_document(handle, cr, &viewport, &error));
    g_object_unref(handle);
    cairo_destroy(cr);
    // Cairo asks for a flush before the pixels are read directly, as drawing may still be pending.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // A row may be longer than w * 4 bytes, so rows are found by the stride.
    const int stride = cairo_image_surface_get_stride(surface);
    const auto dark = [&](int x, int y) {
        const quint32 px = *reinterpret_cast<const quint32*>(data + y * stride + x * 4);
        // The lowest byte is the blue channel, enough for dark text on a light page. The threshold
        // of 224 also catches the grey pixels at the edge of a stroke.
        return (px & 0xFF) < 224;
    };
    int inkInStrips = 0, inkNearFrames = 0;
    // Half the stroke plus the 1 pt to keep clear: 2 / 2 + 1 = 2 pt around the frame.
    const double keep = p.OutFrameWidth / 2.0 + 1.0;
    for (int i = 0; i < layout->cellsOnPage(0); ++i) {
        const QRectF strip = layout->hintRect(i);
        for (int y = int(strip.top() * scale); y < int(strip.bottom() * scale); ++y)
            for (int x = int(strip.left() * scale); x < int(strip.right() * scale); ++x)
                inkInStrips += dark(x, y);
        // The area covers the inside of the frame as well as its border, so ink that crossed the
        // stroke altogether is counted too.
        const QRectF near = layout->frameRect(i).adjusted(-keep, -keep, keep, keep);
        for (int y = int(near.top() * scale); y <= int(near.bottom() * scale); ++y)
            for (int x = int(near.left() * scale); x <= int(near.right() * scale); ++x)
                inkNearFrames += dark(x, y);
    }
    // The pixels belong to the surface, so it can go only after the last one has been counted.
    cairo_surface_destroy(surface);
    // Without this the test would also pass on a page with no text, where no ink is near the
    // frames either.
    QVERIFY2(inkInStrips > 500, qPrintable(QString::number(inkInStrips)));
    QCOMPARE(inkNearFrames, 0);
}

void RenderTest::viewerListsEveryPage() {
    ViewerInfo info;
    info.title = QStringLiteral("<script>alert(1)</script>");
    info.uid = QStringLiteral("534a5281-21fa-4954-92c8-92ca5e4ff50a");
    info.pageCount = 100;
    info.pageWidth = 841.89;
    info.pageHeight = 595.28;
    info.fontFamily = QStringLiteral("Noto Sans CJK SC");
    info.fontFileName = QStringLiteral("NotoSansCJK-Regular.ttc");
    const QString html = QString::fromUtf8(viewerHtml(info));
    QCOMPARE(html.count(QStringLiteral("class=\"page\"")), 100);
    QVERIFY(html.contains(QStringLiteral("data-src=\"pages/100.svg\"")));
    // Together with the count of 100 this rules out a list that is off by one at its end.
    QVERIFY(!html.contains(QStringLiteral("pages/101.svg")));
    QVERIFY(html.contains(QStringLiteral("@page { size: 841.89pt 595.28pt; margin: 0; }")));
    QVERIFY(html.contains(QStringLiteral("100 %")));
    QVERIFY(html.contains(QStringLiteral("共 <span id=\"page-count\">100</span> 页")));
    // The fonts are shared between templates, so the path climbs two levels from the template's
    // own address.
    QVERIFY(html.contains(QStringLiteral("url(\"../../fonts/NotoSansCJK-Regular.ttc\")")));
    // The title stands in HTML and must appear in escaped form alone; the next check makes sure it
    // was not simply dropped.
    QVERIFY(!html.contains(info.title));
    QVERIFY(html.contains(QStringLiteral("&lt;script&gt;")));
}

void RenderTest::viewerLinksEveryRevision_data() {
    QTest::addColumn<QString>("served");  // the viewer's address below the template's link
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("pinned");
    QTest::newRow("the template's own address") << ""
                                                << "0000000C" << false;
    QTest::newRow("an earlier revision") << "r/0000000B/"
                                         << "0000000B" << true;
    // Pinned and current at once: this viewer links back to the template's address but must not
    // say that it shows an outdated revision.
    QTest::newRow("the current revision at its own address") << "r/0000000C/"
                                                             << "0000000C" << true;
}

void RenderTest::viewerLinksEveryRevision() {
    QFETCH(QString, served);
    QFETCH(QString, shown);
    QFETCH(bool, pinned);
    const QString templateDir = QStringLiteral(
        "https://example.com/scribora/t/KEY/templates/534a5281-21fa-4954-92c8-92ca5e4ff50a/");
    // The address the viewer is served from. Its links are relative, so what they lead to depends
    // on how deep this address is.
    const QUrl base(templateDir + served);
    ViewerInfo info;
    info.title = QStringLiteral("练习");
    info.pageCount = 2;
    info.fontFamily = QStringLiteral("Noto Sans CJK SC");
    info.fontFileName = QStringLiteral("NotoSansCJK-Regular.ttc");
    const QDateTime day(QDate(2026, 12, 17), QTime(9, 30), Qt::UTC);
    // Newest first, which is the order the links are expected in below.
    info.revisions.all = {
        {"0000000C", day.addDays(2)}, {"0000000B", day.addDays(1)}, {"0000000A", day}};
    info.revisions.current = QStringLiteral("0000000C");
    info.revisions.shown = shown;
    info.revisions.pinned = pinned;
    const QString html = QString::fromUtf8(viewerHtml(info));
    QStringList links;
    static const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
    for (const auto& m : href.globalMatch(html)) links.append(m.captured(1));
    // Resolves a link the way a browser does, so the test checks where it leads and not how it is
    // spelt.
    const auto resolved = [&base](const QString& link) {
        return base.resolved(QUrl(link)).toString();
    };
    // Every revision in order, newest first, each at its own address below the same link.
    QStringList revisionLinks = links.filter(QStringLiteral("r/"));
    QCOMPARE(revisionLinks.size(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(resolved(revisionLinks.at(i)),
                 templateDir + "r/" + info.revisions.all.at(i).id + '/');
    QCOMPARE(html.count(QStringLiteral("（当前）")), 1);
    QVERIFY(html.contains(
        QStringLiteral("0000000C</a> 2026-12-19 09:30 UTC <span class=\"current\">")));
    // The pages, the font and the way back to the current revision, relative to where it is.
    QCOMPARE(resolved(QStringLiteral("pages/1.svg")), base.toString() + "pages/1.svg");
    // Cuts out the text between the first url(" and the next quote, which is the path of the font.
    const QString font = html.section(QStringLiteral("url(\""), 1).section(u'"', 0, 0);
    // All three addresses must reach the same file. Below r/0000000B/ that takes two more steps up
    // than at the template's own address.
    QCOMPARE(resolved(font),
             QStringLiteral("https://example.com/scribora/t/KEY/fonts/NotoSansCJK-Regular.ttc"));
    QVERIFY(html.contains(QStringLiteral("版本 ") + shown));
    // The way back consists of steps up and nothing else, which tells it apart from the links to
    // revisions.
    const QStringList toCurrent = links.filter(QRegularExpression(QStringLiteral("^(\\.\\./)+$")));
    QCOMPARE(toCurrent.size(), pinned ? 1 : 0);
    if (pinned) {
        QCOMPARE(resolved(toCurrent.first()), templateDir);
        // Both sides are compared, so the note has to be there for an earlier revision and absent
        // for the current one.
        QCOMPARE(html.contains(QStringLiteral("不是当前版本")), shown != info.revisions.current);
        QCOMPARE(html.count(QStringLiteral("（正在查看）")), 1);
        QVERIFY(html.contains(QStringLiteral("<title>练习（版本 %1）</title>").arg(shown)));
    }
}

void RenderTest::fontNameMatchesInViewerAndPages_data() {
    QTest::addColumn<QString>("family");
    // Special characters are written as a backslash, the code in hex and a space that ends the
    // code. The space is part of the escape and does not show in the name.
    QTest::addColumn<QString>("css");  // the name as a CSS string, without its quotes
    QTest::newRow("plain") << "Noto Sans CJK SC"
                           << "Noto Sans CJK SC";
    // B is a hex digit too: without the space the escape would read as 26B and stand for another
    // character.
    QTest::newRow("ampersand") << "A&B"
                               << "A\\26 B";
    QTest::newRow("apostrophe and quote") << "Tom's \"Hand\""
                                          << "Tom\\27 s \\22 Hand\\22 ";
    // A browser ends the style element at the first closing tag whatever quotes surround it, so
    // the angle brackets and the slash must not appear as themselves.
    QTest::newRow("markup") << "</style><b>"
                            << "\\3C \\2F style\\3E \\3C b\\3E ";
    QTest::newRow("backslash then hex digit") << "\\1"
                                              << "\\5C 1";
    QTest::newRow("Chinese") << "思源黑体"
                             << "\\601D \\6E90 \\9ED1 \\4F53 ";
    // One escape for the whole character, not one for each half of its surrogate pair.
    QTest::newRow("outside the BMP") << QStringLiteral("\U00020000体") << "\\20000 \\4F53 ";
}

void RenderTest::fontNameMatchesInViewerAndPages() {
    QFETCH(QString, family);
    QFETCH(QString, css);
    // <style> is raw text: the family must be a CSS string there, with no entities.
    ViewerInfo info;
    info.title = QStringLiteral("t");
    info.pageCount = 1;
    info.fontFamily = family;
    info.fontFileName = QStringLiteral("f.ttf");
    const QString html = QString::fromUtf8(viewerHtml(info));
    // The name appears twice, as the family being defined and as the installed font tried before
    // the file, and both must be escaped alike.
    const QString face =
        QStringLiteral("@font-face { font-family: \"%1\"; src: local(\"%1\"), ").arg(css);
    QVERIFY2(html.contains(face), qPrintable(html.left(600)));
    // The pages name the same family: the attribute, once XML has decoded it, holds the same
    // CSS string.
    TemplateParams p = params();
    const auto layout = planLayout(p, 1);
    QVERIFY(layout.ok());
    const QByteArray svg = renderPageSvg(p, *layout, characters(1), 0, {family, p.Title, p.Uid});
    QXmlStreamReader xml(svg);
    QString fontFamily;
    // Stops at the first hint group that names a family, which is enough as the page has a single
    // cell.
    while (!xml.atEnd() && fontFamily.isEmpty()) {
        xml.readNext();
        if (xml.isStartElement() && xml.attributes().value("class") == QLatin1String("hint"))
            fontFamily = xml.attributes().value("font-family").toString();
    }
    // The name stands in single quotes here. An apostrophe in it is written as \27, so it cannot
    // end the string early and the fallback fonts stay in force.
    QCOMPARE(fontFamily, QStringLiteral("'%1', 'Noto Sans CJK SC', sans-serif").arg(css));
}

QTEST_APPLESS_MAIN(RenderTest)
#include "tst_service_render.moc"
