// What a page, layout.json and the viewer hold for a given set of parameters.
#include "layout/CharacterTable.h"
#include "layout/PageLayout.h"
#include "render/LayoutJson.h"
#include "render/PageRenderer.h"
#include "render/ViewerPage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>
#include <QXmlStreamReader>

#include <functional>

using Mutation = std::function<void(TemplateParams&)>;
Q_DECLARE_METATYPE(Mutation)

namespace {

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
    QString width, height, viewBox;
    QMap<QString, int> subPaths;  // path class -> number of sub-paths
    QMap<QString, QString> strokes;
    QStringList hints, footer;
    QList<QPointF> hintPositions;
    QList<double> footerBaselines;
    double footerSize = 0;
    bool wellFormed = false;
};

PageContent read(const QByteArray& svg) {
    PageContent c;
    QXmlStreamReader xml(svg);
    QString group;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == QLatin1String("g")) group.clear();
        if (!xml.isStartElement()) continue;
        const auto a = xml.attributes();
        if (xml.name() == QLatin1String("svg")) {
            c.width = a.value("width").toString();
            c.height = a.value("height").toString();
            c.viewBox = a.value("viewBox").toString();
        } else if (xml.name() == QLatin1String("path")) {
            const QString kind = a.value("class").toString();
            c.subPaths[kind] += int(a.value("d").count(u'M'));
            c.strokes[kind] = a.value("stroke").toString();
        } else if (xml.name() == QLatin1String("g")) {
            group = a.value("class").toString();
            if (group == QLatin1String("footer")) c.footerSize = a.value("font-size").toDouble();
        } else if (xml.name() == QLatin1String("text")) {
            const QPointF at(a.value("x").toDouble(), a.value("y").toDouble());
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
    c.wellFormed = !xml.hasError();
    return c;
}

QList<char32_t> characters(int n) {
    return tableCharacters(gb2312Hanzi(false)).mid(0, n);
}

}  // namespace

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
    void viewerListsEveryPage();
    void fontNameMatchesInViewerAndPages_data();
    void fontNameMatchesInViewerAndPages();
};

void RenderTest::pageElements_data() {
    QTest::addColumn<Mutation>("mutate");
    QTest::addColumn<QString>("kind");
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
    row(
        "registration marks", [](TemplateParams&) {}, "registration", -8);
}

void RenderTest::pageElements() {
    QFETCH(Mutation, mutate);
    QFETCH(QString, kind);
    QFETCH(int, perCell);
    TemplateParams p = params();
    mutate(p);
    const QList<char32_t> chars = characters(20);
    const auto layout = planLayout(p, chars.size());
    QVERIFY(layout.ok());
    const PageContent page = read(renderPageSvg(p, *layout, chars, 0, {}));
    QVERIFY(page.wellFormed);
    // Negative: a fixed number per page (four marks of two lines and a circle each).
    const int expected = perCell < 0 ? 4 * 3 : perCell * 20;
    QCOMPARE(page.subPaths.value(kind), expected);
    QCOMPARE(page.hints.size(), p.TipSize > 0 ? 20 : 0);
}

void RenderTest::pageSizeAndFooter() {
    TemplateParams p = params();
    p.PaperSizeTag = 1;
    p.PaperDirectionTag = 1;
    const QList<char32_t> chars = characters(300);
    const auto layout = planLayout(p, chars.size());
    QVERIFY(layout.ok());
    QVERIFY(layout->pageCount >= 2);
    const PageContent last =
        read(renderPageSvg(p, *layout, chars, layout->pageCount - 1, {{}, p.Title, p.Uid}));
    QVERIFY(last.wellFormed);
    QCOMPARE(last.width, QStringLiteral("1190.55pt"));
    QCOMPARE(last.height, QStringLiteral("841.89pt"));
    QCOMPARE(last.viewBox, QStringLiteral("0 0 1190.55 841.89"));
    QVERIFY(last.footer.contains(p.Title));  // escaped on the way in, read back whole
    QVERIFY(last.footer.contains(p.Uid));
    QVERIFY(last.footer.contains(QStringLiteral("第 %1 / %1 页").arg(layout->pageCount)));
    QVERIFY(std::any_of(last.footer.begin(), last.footer.end(),
                        [](const QString& t) { return t.startsWith(u'©'); }));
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
    const QList<char32_t> chars = characters(200);
    const auto layout = planLayout(p, chars.size());
    QVERIFY2(layout.ok(), qPrintable(layout.error()));
    const PageContent page = read(renderPageSvg(p, *layout, chars, 0, {{}, p.Title, p.Uid}));
    if (place == QLatin1String("none")) {
        QVERIFY(page.footer.isEmpty());
        return;
    }
    QCOMPARE(page.footer.size(), copyright ? 4 : 3);
    // The band the footer may use: from the margin's top, or from the lowest row's bottom.
    const double lowestRow = layout->frameRect((layout->rows - 1) * layout->columns).bottom();
    const double top = place == QLatin1String("margin") ? layout->pageHeight - marginB : lowestRow;
    QVERIFY(top >= lowestRow - 0.01);
    QVERIFY(page.footerSize >= 5);
    for (double baseline : page.footerBaselines) {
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
    const auto layout = planLayout(p, chars.size() * 3);
    QVERIFY(layout.ok());
    const PageContent page = read(renderPageSvg(p, *layout, chars, 0, {}));
    QStringList expected;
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
    p.TipOffsetX = 2;
    p.TipOffsetY = -3;
    const QList<char32_t> chars = characters(3);
    const auto layout = planLayout(p, chars.size());
    QVERIFY(layout.ok());
    const PageContent page = read(renderPageSvg(p, *layout, chars, 0, {}));
    const QPointF centre = layout->hintRect(1).center() + QPointF(2, -3);
    QCOMPARE(page.hintPositions.at(1).x(), std::round(centre.x() * 100) / 100);
    QCOMPARE(page.hintPositions.at(1).y(), std::round(centre.y() * 100) / 100);
    const QRectF frame = layout->frameRect(1);
    QVERIFY(!frame.contains(layout->hintRect(1).center()));
}

void RenderTest::charactersAreEscaped() {
    TemplateParams p = params();
    const QList<char32_t> chars = {U'<', U'&', U'"', U'\U00020000'};
    const auto layout = planLayout(p, chars.size());
    QVERIFY(layout.ok());
    const PageContent page = read(renderPageSvg(p, *layout, chars, 0, {}));
    QVERIFY(page.wellFormed);
    QCOMPARE(page.hints, (QStringList{"<", "&", "\"", QString::fromUcs4(U"\U00020000")}));
}

void RenderTest::pagesDropWhatXmlCannotHold_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shown");
    QTest::newRow("U+FFFE and U+FFFF") << QStringLiteral("练\uFFFE习\uFFFF") << "练习";
    QTest::newRow("controls") << QStringLiteral("a\u0001b\u0085c\u007F") << "abc";
    QTest::newRow("U+FDD0") << QStringLiteral("x\uFDD0y") << "xy";
    QTest::newRow("plane 2 noncharacter") << QString::fromUcs4(U"甲\U0002FFFE") << "甲";
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + QStringLiteral("乙") << "乙";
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
    QVERIFY(svg.contains(shown.toUtf8()));
}

void RenderTest::layoutJsonDescribesEveryCell() {
    TemplateParams p = params();
    p.WriteCount = 2;
    const QList<char32_t> chars = characters(150);
    const auto layout = planLayout(p, chars.size() * 2);
    QVERIFY(layout.ok());
    QJsonParseError parseError{};
    const QJsonObject json =
        QJsonDocument::fromJson(layoutJson(p.Uid, p.Title, *layout, chars, 2), &parseError)
            .object();
    QCOMPARE(parseError.error, QJsonParseError::NoError);
    QCOMPARE(json.value("title").toString(), p.Title);
    QCOMPARE(json.value("pageWidth").toDouble(), 595.28);
    QCOMPARE(json.value("pageCount").toInt(), layout->pageCount);
    const QJsonArray cells = json.value("cells").toArray();
    QCOMPARE(cells.size(), 300);
    const int perPage = layout->cellsPerPage();
    const QJsonObject cell = cells.at(perPage + 3).toObject();
    QCOMPARE(cell.value("page").toInt(), 2);
    const QRectF frame = layout->frameRect(3);
    QCOMPARE(cell.value("x").toDouble(), std::round(frame.x() * 100) / 100);
    QCOMPARE(cell.value("y").toDouble(), std::round(frame.y() * 100) / 100);
    QCOMPARE(cell.value("width").toDouble(), 60.0);
    QCOMPARE(cell.value("code").toString(), codeText(chars.at((perPage + 3) / 2)));
    QCOMPARE(cells.at(0).toObject().value("code").toString(), QStringLiteral("554A"));
    QCOMPARE(cells.at(1).toObject().value("code").toString(), QStringLiteral("554A"));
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
    QVERIFY(!html.contains(QStringLiteral("pages/101.svg")));
    QVERIFY(html.contains(QStringLiteral("@page { size: 841.89pt 595.28pt; margin: 0; }")));
    QVERIFY(html.contains(QStringLiteral("100 %")));
    QVERIFY(html.contains(QStringLiteral("共 <span id=\"page-count\">100</span> 页")));
    QVERIFY(html.contains(QStringLiteral("url(\"../../fonts/NotoSansCJK-Regular.ttc\")")));
    QVERIFY(!html.contains(info.title));
    QVERIFY(html.contains(QStringLiteral("&lt;script&gt;")));
}

void RenderTest::fontNameMatchesInViewerAndPages_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("css");  // the name as a CSS string, without its quotes
    QTest::newRow("plain") << "Noto Sans CJK SC"
                           << "Noto Sans CJK SC";
    QTest::newRow("ampersand") << "A&B"
                               << "A\\26 B";
    QTest::newRow("apostrophe and quote") << "Tom's \"Hand\""
                                          << "Tom\\27 s \\22 Hand\\22 ";
    QTest::newRow("markup") << "</style><b>"
                            << "\\3C \\2F style\\3E \\3C b\\3E ";
    QTest::newRow("backslash then hex digit") << "\\1"
                                              << "\\5C 1";
    QTest::newRow("Chinese") << "思源黑体"
                             << "\\601D \\6E90 \\9ED1 \\4F53 ";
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
    while (!xml.atEnd() && fontFamily.isEmpty()) {
        xml.readNext();
        if (xml.isStartElement() && xml.attributes().value("class") == QLatin1String("hint"))
            fontFamily = xml.attributes().value("font-family").toString();
    }
    QCOMPARE(fontFamily, QStringLiteral("'%1', 'Noto Sans CJK SC', sans-serif").arg(css));
}

QTEST_APPLESS_MAIN(RenderTest)
#include "tst_service_render.moc"
