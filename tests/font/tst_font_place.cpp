// Placing glyphs in the em: one scale for the whole writer, so 口 stays smaller than 國 as
// written, each glyph's visual centre on (500, 380), and none pushed out of reach.
#include "DraftGlyphs.h"
#include "GlyphPlacement.h"
#include "SyntheticCells.h"

#include <QTemporaryDir>
#include <QTest>

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

// Font units drawn 1:1 into an image reaching from −300 to 1200 both ways.
constexpr double kLeft = -300, kTop = 1200;
const cv::Size kSpace(1500, 1500);

cv::Mat glyphInk(const font::Glyph& g) {
    return cells::rasterised(g.contours, kSpace, 1, QPointF(kLeft, kTop));
}

QRectF boxOf(const font::Glyph& g) {
    const cv::Rect r = cv::boundingRect(glyphInk(g));
    return QRectF(r.x + kLeft, kTop - r.y - r.height, r.width, r.height);
}

QPointF centreOf(const font::Glyph& g) {
    const QPointF c = cells::visualCentre(glyphInk(g));
    return QPointF(c.x() + kLeft, kTop - c.y());
}

const font::CharacterResult* resultOf(const font::DraftGlyphsResult& r, char32_t c) {
    for (const font::CharacterResult& cr : r.characters)
        if (cr.character == c) return &cr;
    return nullptr;
}

}  // namespace

class FontPlaceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void oneScaleKeepsRelativeSizes();
    void visualCentreLandsOnTheFacesCentre_data();
    void visualCentreLandsOnTheFacesCentre();
    void noGlyphLeavesTheAllowedArea_data();
    void noGlyphLeavesTheAllowedArea();

private:
    QTemporaryDir m_dir;
    Result<font::DraftGlyphsResult> m_result = Failure{};
};

void FontPlaceTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    // A writer whose 人 came out a quarter larger than the rest; 永 written off the middle.
    QList<cells::WrittenCell> written;
    for (char32_t c : {U'國', U'永', U'大', U'中', U'東', U'口'})
        written.append({c, 1, cells::Canvas().kai(c).scan()});
    written.append({U'人', 1, cells::Canvas().kai(U'人', 1.0).scan()});
    written.append({U'永', 2, cells::Canvas().kai(U'永', 0.8, {3, -2.5}).scan(0, 4, 2)});
    QVERIFY(cells::writeCutFolder(m_dir.path(), written));
    m_result = font::draftGlyphs({m_dir.path()}, {});
    QVERIFY2(m_result.ok(), qPrintable(m_result.error()));
}

void FontPlaceTest::oneScaleKeepsRelativeSizes() {
    // The inner frame, 32 mm, is the 900 units of the face.
    QVERIFY(std::abs(m_result->unitsPerMm - 900 / 32.0) < 0.3);
    const font::CharacterResult* kou = resultOf(*m_result, U'口');
    const font::CharacterResult* guo = resultOf(*m_result, U'國');
    const QRectF small = boxOf(kou->glyph), large = boxOf(guo->glyph);
    QVERIFY2(small.width() < 0.85 * large.width() && small.height() < 0.85 * large.height(),
             qPrintable(QStringLiteral("口 %1×%2, 國 %3×%4")
                            .arg(small.width())
                            .arg(small.height())
                            .arg(large.width())
                            .arg(large.height())));
    // 國 fills the face as written: 0.8 of the inner frame's em is about 0.7 of 900 units.
    QVERIFY2(large.height() > 500 && large.height() < 800,
             qPrintable(QString::number(large.height())));
    QCOMPARE(guo->outlier, false);
    QVERIFY(std::abs(guo->sizeRatio - 1) < 0.15);
    const font::CharacterResult* ren = resultOf(*m_result, U'人');
    QVERIFY2(ren->outlier && ren->sizeRatio > 1.15, qPrintable(QString::number(ren->sizeRatio)));
    QVERIFY(m_result->typicalSizeMm > 15 && m_result->typicalSizeMm < 26);
}

void FontPlaceTest::visualCentreLandsOnTheFacesCentre_data() {
    QTest::addColumn<uint>("character");
    QTest::newRow("國") << uint(U'國');
    QTest::newRow("口") << uint(U'口');
    QTest::newRow("人, larger than the rest") << uint(U'人');
    QTest::newRow("永") << uint(U'永');
}

void FontPlaceTest::visualCentreLandsOnTheFacesCentre() {
    QFETCH(uint, character);
    const font::CharacterResult* r = resultOf(*m_result, char32_t(character));
    QVERIFY(r && !r->glyph.contours.isEmpty());
    const QPointF c = centreOf(r->glyph);
    QVERIFY2(std::abs(c.x() - 500) < 8 && std::abs(c.y() - 380) < 8,
             qPrintable(QStringLiteral("(%1, %2)").arg(c.x()).arg(c.y())));
}

void FontPlaceTest::noGlyphLeavesTheAllowedArea_data() {
    QTest::addColumn<QRectF>("boxMm");  // from the face's centre, y down
    QTest::addColumn<QPointF>("centroidMm");
    QTest::addColumn<QRectF>("expected");  // in font units, y up

    // 30 units to the mm, 10 px to the mm.
    QTest::newRow("centred: nothing to pull back")
        << QRectF(-10, -10, 20, 20) << QPointF(0, 0) << QRectF(200, 80, 600, 600);
    QTest::newRow("ink heavy at one end: pulled back in on the left")
        << QRectF(-10, -5, 40, 10) << QPointF(28, 0) << QRectF(-300, 230, 1200, 300);
    QTest::newRow("heavy at the bottom: its top pulled back down")
        << QRectF(-5, -35, 10, 40) << QPointF(0, 4) << QRectF(350, 0, 300, 1200);
    QTest::newRow("wider than the whole area: centred in it")
        << QRectF(-30, -5, 60, 10) << QPointF(-20, 0) << QRectF(-450, 230, 1800, 300);
}

void FontPlaceTest::noGlyphLeavesTheAllowedArea() {
    QFETCH(QRectF, boxMm);
    QFETCH(QPointF, centroidMm);
    QFETCH(QRectF, expected);
    font::InkMeasure m;
    m.blank = false;
    m.boxMm = boxMm;
    m.centroidMm = centroidMm;
    m.faceCentreMm = QPointF(20, 20);
    const font::PixelToFont t = font::placeSample(m, 10, 30);
    QCOMPARE(t.scale, 3.0);
    // The ink's box, from image pixels to font units.
    const QRectF px((m.faceCentreMm + boxMm.topLeft()) * 10, boxMm.size() * 10);
    const QRectF placed(px.left() * t.scale + t.dx, t.dy - px.bottom() * t.scale,
                        px.width() * t.scale, px.height() * t.scale);
    QVERIFY2(std::abs(placed.left() - expected.left()) < 1e-6 &&
                 std::abs(placed.top() - expected.top()) < 1e-6 &&
                 std::abs(placed.width() - expected.width()) < 1e-6 &&
                 std::abs(placed.height() - expected.height()) < 1e-6,
             qPrintable(QStringLiteral("%1 %2 %3 %4")
                            .arg(placed.left())
                            .arg(placed.top())
                            .arg(placed.width())
                            .arg(placed.height())));
}

QTEST_MAIN(FontPlaceTest)
#include "tst_font_place.moc"
