// Tracing: potrace's outlines in font units, outer contours anticlockwise and counters
// clockwise, and close enough to the ink that they fill it again.
#include "SyntheticCells.h"
#include "Tracer.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

enum class Shape { Disc, Ring, RingWithIsland, TwoDiscs };

// White ink on black, as traceInk takes it. The circles are painted over each other from the
// largest to the smallest, so their order matters: a hole is cleared out of the disc, and the
// island is put back into the hole.
cv::Mat drawn(Shape shape) {
    cv::Mat ink = cv::Mat::zeros(240, 240, CV_8U);
    const cv::Point c(120, 120);
    switch (shape) {
        case Shape::Disc:
            cv::circle(ink, c, 60, cv::Scalar(255), cv::FILLED);
            break;
        case Shape::Ring:
            cv::circle(ink, c, 80, cv::Scalar(255), cv::FILLED);
            cv::circle(ink, c, 40, cv::Scalar(0), cv::FILLED);
            break;
        case Shape::RingWithIsland:
            cv::circle(ink, c, 100, cv::Scalar(255), cv::FILLED);
            cv::circle(ink, c, 60, cv::Scalar(0), cv::FILLED);
            cv::circle(ink, c, 20, cv::Scalar(255), cv::FILLED);
            break;
        case Shape::TwoDiscs:
            cv::circle(ink, cv::Point(60, 120), 40, cv::Scalar(255), cv::FILLED);
            cv::circle(ink, cv::Point(180, 120), 40, cv::Scalar(255), cv::FILLED);
            break;
    }
    return ink;
}

// Pixel (x, y) at font point (x, h − y): the image upright in font units.
font::PixelToFont upright(const cv::Mat& ink) {
    // Scale 1, no shift across, and the height as the shift up: in an image of 240 rows, row 0
    // lies at y 240 and row 200 at y 40.
    return {1, 0, double(ink.rows)};
}

double iou(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat both, either;
    cv::bitwise_and(a, b, both);
    cv::bitwise_or(a, b, either);
    // The 1 keeps two empty images from dividing by zero; they give 0.
    return double(cv::countNonZero(both)) / std::max(1, cv::countNonZero(either));
}

cv::Mat kai(char32_t character, int pixelSize) {
    // A quarter larger than the type, 375 pixels for 300, so that the character has room around it
    // and its strokes are not cut at the border.
    QImage image(pixelSize * 5 / 4, pixelSize * 5 / 4, QImage::Format_Grayscale8);
    image.fill(0);
    {
        // The painter lives in a block of its own so that it has finished before the pixels are
        // read.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont font(QStringLiteral("AR PL KaitiM GB"));
        font.setPixelSize(pixelSize);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(image.rect(), Qt::AlignCenter, QString::fromUcs4(&character, 1));
    }
    // The matrix borrows the image's memory, and QImage pads each row to a multiple of 4 bytes, so
    // 375 pixels take 376: the row length must be passed. The threshold below writes to a matrix
    // with its own memory, which can be returned after the image is gone.
    const cv::Mat grey(image.height(), image.width(), CV_8U, image.bits(),
                       size_t(image.bytesPerLine()));
    cv::Mat ink;
    cv::threshold(grey, ink, 127, 255, cv::THRESH_BINARY);
    return ink;
}

}  // namespace

// Lets Shape travel through the test data table as a QVariant. It has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Shape)

class FontTraceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void contoursRunAsPostScriptWants_data();
    void contoursRunAsPostScriptWants();
    void kaiGlyphFillsItsInkAgain_data();
    void kaiGlyphFillsItsInkAgain();
    void placedInFontUnits();
    void reversedRunsBackOverTheSamePoints();
    void nothingToTrace();
};

// The expected areas follow from the radii in drawn(), in the same order of falling size; changing
// a radius there means changing it here.
void FontTraceTest::contoursRunAsPostScriptWants_data() {
    QTest::addColumn<Shape>("shape");
    QTest::addColumn<QList<double>>("areas");  // by size; signed: outer +, counter −

    const double pi = M_PI;
    QTest::newRow("disc") << Shape::Disc << QList<double>{pi * 60 * 60};
    QTest::newRow("filled ring: anticlockwise outside, clockwise inside")
        << Shape::Ring << QList<double>{pi * 80 * 80, -pi * 40 * 40};
    QTest::newRow("island in a ring's hole runs anticlockwise again")
        << Shape::RingWithIsland << QList<double>{pi * 100 * 100, -pi * 60 * 60, pi * 20 * 20};
    QTest::newRow("two discs") << Shape::TwoDiscs << QList<double>{pi * 40 * 40, pi * 40 * 40};
}

void FontTraceTest::contoursRunAsPostScriptWants() {
    QFETCH(Shape, shape);
    QFETCH(QList<double>, areas);
    const QList<font::Contour> contours = font::traceInk(drawn(shape), upright(drawn(shape)));
    QList<double> traced;
    for (const font::Contour& c : contours) {
        // Closed: the last piece ends where the contour starts.
        QVERIFY(!c.segments.isEmpty());
        QCOMPARE(c.segments.last().end, c.start);
        traced.append(font::signedArea(c));
    }
    // The order in which the contours are traced is left open, so they are sorted by size without
    // regard to sign. That brings each one opposite its expected area.
    std::sort(traced.begin(), traced.end(),
              [](double a, double b) { return std::abs(a) > std::abs(b); });
    // The counts have to agree before the loop below reads both lists by one index.
    QCOMPARE(traced.size(), areas.size());
    for (int i = 0; i < areas.size(); ++i)
        QVERIFY2(std::abs(traced[i] - areas[i]) < 0.03 * std::abs(areas[i]),
                 qPrintable(QStringLiteral("%1: %2 for %3").arg(i).arg(traced[i]).arg(areas[i])));
}

void FontTraceTest::kaiGlyphFillsItsInkAgain_data() {
    QTest::addColumn<char32_t>("character");
    QTest::addColumn<int>("pixelSize");
    QTest::newRow("永 at 300 dpi in a 25 mm face") << char32_t(U'永') << 300;
    QTest::newRow("國: counters inside counters") << char32_t(U'國') << 300;
    QTest::newRow("鬱: crowded strokes, small") << char32_t(U'鬱') << 160;
}

// Traces the character, fills the outlines again and compares the result with the ink it came
// from.
void FontTraceTest::kaiGlyphFillsItsInkAgain() {
    QFETCH(char32_t, character);
    QFETCH(int, pixelSize);
    const cv::Mat ink = kai(character, pixelSize);
    QVERIFY(cv::countNonZero(ink) > 0);
    const QList<font::Contour> contours = font::traceInk(ink, upright(ink));
    QVERIFY(!contours.isEmpty());
    // The image's top left is put at (0, rows), which undoes upright(): each font point lands back
    // on the pixel it came from, and the two images can be compared directly.
    const cv::Mat winding =
        cells::rasterised(contours, ink.size(), 1, QPointF(0, ink.rows), Qt::WindingFill);
    const double overlap = iou(ink, winding);
    QVERIFY2(overlap >= 0.9, qPrintable(QString::number(overlap)));
    // With every contour turning the right way, no point lies inside two outlines of the
    // same turn, so both fill rules fill the same.
    const cv::Mat evenOdd =
        cells::rasterised(contours, ink.size(), 1, QPointF(0, ink.rows), Qt::OddEvenFill);
    // A counter turned the same way as the contour around it would be filled by the winding rule
    // and left open by the even-odd one, and the two images would part.
    QVERIFY(iou(winding, evenOdd) > 0.999);
}

void FontTraceTest::placedInFontUnits() {
    // 10 px to the mm at 30 units to the mm: 3 units a pixel, the image's top left at
    // (100, 800).
    const cv::Mat ink = drawn(Shape::Disc);
    // Scale, then the shifts: pixel (x, y) goes to (100 + 3x, 800 − 3y).
    const font::PixelToFont toFont{3, 100, 800};
    const QList<font::Contour> contours = font::traceInk(ink, toFont);
    QCOMPARE(contours.size(), 1);
    double left = 1e9, right = -1e9, top = -1e9, bottom = 1e9;
    // Only the ends of the segments are looked at, not the curves between them; the tolerance of 6
    // units below is 2 pixels. The start needs no look of its own, being the last segment's end.
    for (const font::Segment& s : contours.first().segments) {
        left = std::min(left, s.end.x), right = std::max(right, s.end.x);
        top = std::max(top, s.end.y), bottom = std::min(bottom, s.end.y);
    }
    // The disc spans pixels 60…180 across and down.
    QVERIFY(std::abs(left - (100 + 60 * 3)) < 6 && std::abs(right - (100 + 181 * 3)) < 6);
    // The top edge of row 60 lies at 800 − 180 = 620, and the lower edge of row 180, which is 181
    // pixels down, at 800 − 543 = 257.
    QVERIFY(std::abs(top - (800 - 60 * 3)) < 6 && std::abs(bottom - (800 - 181 * 3)) < 6);
    QVERIFY(font::signedArea(contours.first()) > 0);
}

void FontTraceTest::reversedRunsBackOverTheSamePoints() {
    const QList<font::Contour> contours = font::traceInk(drawn(Shape::Ring), {1, 0, 240});
    QCOMPARE(contours.size(), 2);
    for (const font::Contour& c : contours) {
        // A closed contour can be run backwards from the same start, so only the order of the
        // pieces and the sign of the area change. Turning it round twice must give exactly the
        // first contour again.
        const font::Contour back = font::reversed(c);
        QCOMPARE(back.start, c.start);
        QCOMPARE(back.segments.size(), c.segments.size());
        QCOMPARE(back.segments.last().end, c.start);
        // The two areas cancel but for rounding, hence a tolerance in proportion to the area.
        QVERIFY(std::abs(font::signedArea(back) + font::signedArea(c)) <
                1e-6 * std::abs(font::signedArea(c)));
        QCOMPARE(font::reversed(back), c);
    }
}

void FontTraceTest::nothingToTrace() {
    QVERIFY(font::traceInk(cv::Mat::zeros(50, 50, CV_8U), {}).isEmpty());
    QVERIFY(font::traceInk(cv::Mat(), {}).isEmpty());
    // Two pixels are a speck, not a contour.
    cv::Mat speck = cv::Mat::zeros(50, 50, CV_8U);
    // at() takes row, then column: two neighbours in row 10.
    speck.at<uchar>(10, 10) = speck.at<uchar>(10, 11) = 255;
    QVERIFY(font::traceInk(speck, {}).isEmpty());
}

QTEST_MAIN(FontTraceTest)
#include "tst_font_trace.moc"
