// Cleaning one cell: the printed frame and guides go, the strokes that cross or lie along them
// stay whole, dust goes, a dot beside a stroke stays but is flagged, and uneven light does not
// turn paper into ink.
#include "CellCleaner.h"
#include "SyntheticCells.h"

#include <QTest>

#include <opencv2/imgproc.hpp>

namespace {

enum class Scene {
    Nothing,
    AcrossTheGrid,    // a slanted stroke through the middle, where the Tian lines cross
    OnCentreLine,     // 一 on the horizontal Tian line
    DownCentreLine,   // 丨 on the vertical one
    PastInnerFrame,   // from the middle across the inner frame, short of the outer one
    ShortCrossing,    // a short stroke across the reference line
    SpeckFarAway,     // a stroke, and 0.6 mm of dust far from it
    DotBeside,        // a stroke, and a 1 mm dot just beside it
    StainAlongFrame,  // a stroke, and a blot against the outer frame
    IntoOuterFrame,   // from the middle across the outer frame
    Blot,             // a stroke ending in a 7 mm patch of ink over the grid's crossing
};

cells::Canvas draw(Scene scene) {
    cells::Canvas c;
    switch (scene) {
        case Scene::Nothing:
            break;
        case Scene::AcrossTheGrid:
            c.stroke({11, 13}, {29, 27});
            break;
        case Scene::OnCentreLine:
            c.stroke({9, 20}, {31, 20});
            break;
        case Scene::DownCentreLine:
            c.stroke({20, 9}, {20, 31});
            break;
        case Scene::PastInnerFrame:
            c.stroke({20, 22}, {37.5, 25});
            break;
        case Scene::ShortCrossing:
            c.stroke({14, 6}, {15, 10});
            break;
        case Scene::SpeckFarAway:
            c.stroke({11, 13}, {29, 27}).dot({31, 12}, 0.6, false);
            break;
        case Scene::DotBeside:
            c.stroke({11, 24}, {29, 24}).dot({20, 22.2}, 1.0);
            break;
        case Scene::StainAlongFrame:
            c.stroke({11, 13}, {29, 27}).dot({26, 39.6}, 1.0, false);
            break;
        case Scene::IntoOuterFrame:
            c.stroke({20, 22}, {41, 26});
            break;
        case Scene::Blot:
            c.stroke({11, 13}, {22, 22}).dot({22, 22}, 7);
            break;
    }
    return c;
}

}  // namespace

Q_DECLARE_METATYPE(Scene)

class FontCleanTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleaning_data();
    void cleaning();
    void sauvolaFollowsTheLight();
};

void FontCleanTest::cleaning_data() {
    QTest::addColumn<Scene>("scene");
    QTest::addColumn<double>("gradient");
    QTest::addColumn<int>("parts");
    QTest::addColumn<bool>("dot");
    QTest::addColumn<bool>("clipped");

    QTest::newRow("guides only: nothing left") << Scene::Nothing << 0.0 << 0 << false << false;
    QTest::newRow("guides only, uneven light") << Scene::Nothing << 0.45 << 0 << false << false;
    QTest::newRow("stroke across the grid's crossing: one piece")
        << Scene::AcrossTheGrid << 0.0 << 1 << false << false;
    QTest::newRow("一 lying on the centre line survives")
        << Scene::OnCentreLine << 0.0 << 1 << false << false;
    QTest::newRow("丨 down the centre line survives")
        << Scene::DownCentreLine << 0.0 << 1 << false << false;
    QTest::newRow("stroke past the inner frame: one piece, not clipped")
        << Scene::PastInnerFrame << 0.0 << 1 << false << false;
    QTest::newRow("short stroke across the reference line")
        << Scene::ShortCrossing << 0.0 << 1 << false << false;
    QTest::newRow("speck far from the ink is dropped")
        << Scene::SpeckFarAway << 0.0 << 1 << false << false;
    QTest::newRow("dot beside a stroke is kept and flagged")
        << Scene::DotBeside << 0.0 << 2 << true << false;
    QTest::newRow("stain along the outer frame is dropped")
        << Scene::StainAlongFrame << 0.0 << 1 << false << false;
    QTest::newRow("stroke into the outer frame is clipped")
        << Scene::IntoOuterFrame << 0.0 << 1 << false << true;
    QTest::newRow("a blot stays filled") << Scene::Blot << 0.0 << 1 << false << false;
    QTest::newRow("a blot stays filled in uneven light")
        << Scene::Blot << 0.45 << 1 << false << false;
    QTest::newRow("uneven light still separates ink")
        << Scene::AcrossTheGrid << 0.45 << 1 << false << false;
    QTest::newRow("uneven light, 一 on the centre line")
        << Scene::OnCentreLine << 0.45 << 1 << false << false;
}

void FontCleanTest::cleaning() {
    QFETCH(Scene, scene);
    QFETCH(double, gradient);
    QFETCH(int, parts);
    QFETCH(bool, dot);
    QFETCH(bool, clipped);

    const cells::Cell cell = draw(scene).scan(gradient);
    const font::CellPrint print = font::cellPrint(cell.guides, cell.grey.size());
    QVERIFY(std::abs(print.pxPerMm - cell.pxPerMm) < 0.05);
    const font::CleanCell clean = font::cleanCell(cell.grey, print);
    QCOMPARE(clean.ink.size(), cell.grey.size());
    QCOMPARE(clean.ink.type(), CV_8U);
    QCOMPARE(clean.parts, parts);
    QCOMPARE(cells::parts(clean.ink), parts);
    QCOMPARE(clean.dotNearStroke, dot);
    QCOMPARE(clean.clipped, clipped);
    QCOMPARE(clean.unevenLight, gradient > 0);
    if (parts == 0) return;
    cv::Mat written = cell.written;
    if (clipped) {
        // What lies in the frame's band cannot be told from the frame.
        const int band = int(0.5 * cell.pxPerMm);
        written = written.clone();
        cv::rectangle(written, cv::Rect(0, 0, written.cols, written.rows), cv::Scalar(0), 2 * band);
    }
    const cells::Overlap o = cells::overlap(clean.ink, written);
    QVERIFY2(o.recall > 0.98 && o.precision > 0.98,
             qPrintable(QStringLiteral("recall %1, precision %2").arg(o.recall).arg(o.precision)));
}

void FontCleanTest::sauvolaFollowsTheLight() {
    // Paper from 240 down to 120 across, a stroke of 60 % of the paper's level on each side:
    // one global threshold takes the dim paper for ink or misses the bright stroke.
    cv::Mat grey(100, 400, CV_8U);
    for (int x = 0; x < grey.cols; ++x) grey.col(x).setTo(240 - 120 * x / grey.cols);
    for (int x : {40, 340}) grey(cv::Rect(x, 20, 8, 60)) *= 0.6;
    const cv::Mat ink = font::sauvolaInk(grey, 41, 0.2);
    QCOMPARE(cv::countNonZero(ink), 2 * 8 * 60);
    QCOMPARE(cv::countNonZero(ink(cv::Rect(40, 20, 8, 60))), 8 * 60);
    QCOMPARE(cv::countNonZero(ink(cv::Rect(340, 20, 8, 60))), 8 * 60);
}

QTEST_MAIN(FontCleanTest)
#include "tst_font_clean.moc"
