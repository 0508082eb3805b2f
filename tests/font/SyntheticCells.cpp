/*
 * Draws ink onto two coverage layers, turns them into the image of a scanned, printed cell, and
 * measures processed ink against what was drawn. Marks flagged as kept go into both layers, the
 * others into the ink layer alone, so drawing has to come before scan(), which only reads the
 * layers. scan() paints print and ink over paper, degrades the result, and thresholds the kept
 * layer into the reference mask. The free functions compare ink with that mask, save cells as a
 * folder with a manifest, and fill outlines back into pixels.
 */
#include "SyntheticCells.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace cells {

namespace {

// At 300 dpi there are 11.81 pixels to the millimetre, so the frame comes out 4 pixels wide and a
// guide 3.
constexpr double kFrameMm = 0.35, kGuideMm = 0.265;
constexpr double kInnerShare = 0.8;
constexpr int kShift = 4;  // sub-pixel bits of OpenCV's drawing

// OpenCV takes integer points whose lowest kShift bits are a fraction: 10.5 becomes 168, which is
// 10.5 · 16. Calls given such points must also be given kShift.
cv::Point fixed(cv::Point2d p) {
    return cv::Point(int(std::lround(p.x * (1 << kShift))), int(std::lround(p.y * (1 << kShift))));
}

// A dashed line of 1.06 mm dashes and 0.7 mm gaps, as the templates print grids.
void dashed(cv::Mat& layer, cv::Point2d a, cv::Point2d b, double width, double pxPerMm) {
    const double length = cv::norm(b - a), dash = 1.06 * pxPerMm, gap = 0.7 * pxPerMm;
    const cv::Point2d d = (b - a) / length;
    // One period is 1.76 mm. The min() ends a last dash at b instead of beyond it, and a zero
    // length never enters the loop, so the undefined direction d goes unused.
    for (double t = 0; t < length; t += dash + gap)
        cv::line(layer, fixed(a + d * t), fixed(a + d * std::min(length, t + dash)),
                 cv::Scalar(255), std::max(1, int(std::lround(width))), cv::LINE_AA, kShift);
}

}  // namespace

font::Sample Cell::sample() const {
    font::Sample s;
    s.character = U'字';
    s.blank = false;
    s.inner = inner;
    s.guides = guides;
    return s;
}

Canvas::Canvas(double cellMm, double dpi) : m_cellMm(cellMm), m_pxPerMm(dpi / 25.4) {
    const int side = int(std::lround(cellMm * m_pxPerMm));
    m_ink = cv::Mat::zeros(side, side, CV_8U);
    m_kept = cv::Mat::zeros(side, side, CV_8U);
}

// OpenCV puts whole coordinates at pixel centres, while 0 mm is the outer edge of the first pixel,
// hence the half pixel taken off.
cv::Point2d Canvas::px(QPointF mm) const {
    return cv::Point2d(mm.x() * m_pxPerMm - 0.5, mm.y() * m_pxPerMm - 0.5);
}

// The end points keep their sub-pixel fraction but the width is rounded to whole pixels: 1.2 mm at
// 300 dpi is 14.17, drawn as 14.
Canvas& Canvas::stroke(QPointF from, QPointF to, double widthMm, bool kept) {
    const auto draw = [&](cv::Mat& layer) {
        cv::line(layer, fixed(px(from)), fixed(px(to)), cv::Scalar(255),
                 int(std::lround(widthMm * m_pxPerMm)), cv::LINE_AA, kShift);
    };
    draw(m_ink);
    if (kept) draw(m_kept);
    return *this;
}

Canvas& Canvas::dot(QPointF centre, double diameterMm, bool kept) {
    const auto draw = [&](cv::Mat& layer) {
        // The shift applies to the radius as well as the centre, so the 16 must stay equal to 1 <<
        // kShift. A 1 mm dot at 300 dpi gets 94, or about 5.9 pixels.
        cv::circle(layer, fixed(px(centre)), int(std::lround(diameterMm / 2 * m_pxPerMm * 16)),
                   cv::Scalar(255), cv::FILLED, cv::LINE_AA, kShift);
    };
    draw(m_ink);
    if (kept) draw(m_kept);
    return *this;
}

Canvas& Canvas::kai(char32_t character, double emShare, QPointF offsetMm) {
    QImage image(m_ink.cols, m_ink.rows, QImage::Format_Grayscale8);
    image.fill(0);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont font(QStringLiteral("AR PL KaitiM GB"));
        // With the defaults the em is 40 · 0.8 · 0.8 = 25.6 mm, cut down to 302 pixels at 300 dpi.
        font.setPixelSize(int(m_cellMm * kInnerShare * emShare * m_pxPerMm));
        painter.setFont(font);
        painter.setPen(Qt::white);
        const QRectF r(offsetMm.x() * m_pxPerMm, offsetMm.y() * m_pxPerMm, image.width(),
                       image.height());
        painter.drawText(r, Qt::AlignCenter, QString::fromUcs4(&character, 1));
    }
    // Wraps the image's own memory without copying, so the image must outlive it and the painter
    // must have finished. The stride is passed because QImage pads its rows to four bytes.
    const cv::Mat drawn(image.height(), image.width(), CV_8U, image.bits(),
                        size_t(image.bytesPerLine()));
    // The maximum joins the character with ink already there; a plain copy would wipe earlier
    // strokes.
    cv::max(m_ink, drawn, m_ink);
    cv::max(m_kept, drawn, m_kept);
    return *this;
}

Cell Canvas::scan(double lightGradient, double noise, unsigned seed) const {
    Cell out;
    out.pxPerMm = m_pxPerMm;
    const int side = m_ink.cols;
    const double c = m_cellMm / 2, in = m_cellMm * kInnerShare / 2;
    out.guides.cellMm = QSizeF(m_cellMm, m_cellMm);
    out.guides.frameWidthMm = kFrameMm;
    const auto guide = [&out](QPointF a, QPointF b) { out.guides.lines.append({a, b, kGuideMm}); };
    // The order matters below: the first four lines are the solid inner frame, the rest are
    // dashed. For a 40 mm cell the frame runs from 4 to 36 mm.
    guide({c - in, c - in}, {c + in, c - in});
    guide({c + in, c - in}, {c + in, c + in});
    guide({c + in, c + in}, {c - in, c + in});
    guide({c - in, c + in}, {c - in, c - in});
    guide({0, c}, {m_cellMm, c});
    guide({c, 0}, {c, m_cellMm});
    guide({0, m_cellMm * 0.2}, {m_cellMm, m_cellMm * 0.2});
    out.inner =
        QRectF((c - in) * m_pxPerMm, (c - in) * m_pxPerMm, 2 * in * m_pxPerMm, 2 * in * m_pxPerMm);

    // What is printed: a black outer frame along the border, a dark inner frame, grey dashes.
    cv::Mat frame = cv::Mat::zeros(side, side, CV_8U), grid = frame.clone();
    // The line is centred on the image's border, so about half its width falls outside and is
    // lost.
    cv::rectangle(frame, cv::Rect(0, 0, side, side), cv::Scalar(255),
                  std::max(1, int(std::lround(kFrameMm * m_pxPerMm))));
    for (int i = 0; i < 4; ++i) {
        const manifest::Guide& g = out.guides.lines[i];
        cv::line(frame, fixed(px(g.from)), fixed(px(g.to)), cv::Scalar(255),
                 int(std::lround(kGuideMm * m_pxPerMm)), cv::LINE_AA, kShift);
    }
    for (int i = 4; i < out.guides.lines.size(); ++i) {
        const manifest::Guide& g = out.guides.lines[i];
        dashed(grid, px(g.from), px(g.to), kGuideMm * m_pxPerMm, m_pxPerMm);
    }

    cv::Mat grey(side, side, CV_32F, cv::Scalar(245));
    const auto darken = [&grey](const cv::Mat& cover, double level) {
        cv::Mat a;
        cover.convertTo(a, CV_32F, 1 / 255.0);
        // Blends by coverage: ink of level 25 covering half a pixel of paper at 245 gives 135. Ink
        // is applied last and so hides the print beneath it.
        grey = grey.mul(1 - a) + a * level;
    };
    darken(grid, 110);
    darken(frame, 40);
    darken(m_ink, 25);
    cv::GaussianBlur(grey, grey, cv::Size(0, 0), 0.8);
    if (lightGradient != 0)
        for (int y = 0; y < side; ++y) {
            float* row = grey.ptr<float>(y);
            // The factor falls from 1 at the top left to almost 1 - lightGradient at the bottom
            // right. With 0.45, paper at 245 dims to about 135 there.
            for (int x = 0; x < side; ++x)
                row[x] *= float(1 - lightGradient * (double(x) + y) / (2.0 * side));
        }
    cv::Mat n(side, side, CV_32F);
    // A fixed seed makes the noise repeatable. It is added after the light, so dim corners are as
    // noisy as bright ones, and the conversion to 8 bits clips values beyond 0 to 255.
    cv::RNG rng(seed);
    rng.fill(n, cv::RNG::NORMAL, 0, noise);
    grey += n;
    grey.convertTo(out.grey, CV_8U);
    // The mask comes from the layer before blur and noise, and takes pixels at least half covered.
    cv::threshold(m_kept, out.written, 127, 255, cv::THRESH_BINARY);
    return out;
}

Overlap overlap(const cv::Mat& ink, const cv::Mat& written) {
    Overlap o;
    cv::Mat core, wide, hit;
    // An empty kernel means 3 × 3. Recall asks only for the mask shrunk by a pixel, precision
    // allows the mask grown by one.
    cv::erode(written, core, cv::Mat());
    cv::dilate(written, wide, cv::Mat());
    cv::bitwise_and(ink, core, hit);
    // The floor of 1 avoids dividing by zero; with no ink both shares are 0.
    o.recall = double(cv::countNonZero(hit)) / std::max(1, cv::countNonZero(core));
    cv::bitwise_and(ink, wide, hit);
    o.precision = double(cv::countNonZero(hit)) / std::max(1, cv::countNonZero(ink));
    return o;
}

int parts(const cv::Mat& ink) {
    cv::Mat labels;
    // The count includes the background as label 0, hence the minus one. Pieces touching at a
    // corner count as one.
    return cv::connectedComponents(ink, labels, 8) - 1;
}

bool writeCutFolder(const QString& dir, const QList<WrittenCell>& cells) {
    if (!QDir().mkpath(dir)) return false;
    manifest::Head head{QStringLiteral("uid-1"), QStringLiteral("测试"), QStringLiteral("r1"), 1};
    QList<manifest::Page> pages;
    QList<QByteArray> texts;
    for (const WrittenCell& w : cells) {
        // One page serves the whole folder and takes its guides from the first cell, so the cells
        // passed in should share one geometry.
        if (pages.isEmpty())
            pages.append(
                {1, QStringLiteral("/scans/1.png"), 0, false, 0, head.revision, w.cell.guides});
        manifest::Cell c;
        c.character = w.character;
        c.repeat = w.repeat;
        c.page = 1;
        c.scan = pages.first().scan;
        c.file = manifest::cellFileName(w.character, w.repeat, head.revision, head.revision);
        c.blank = w.blank;
        c.inner = w.cell.inner;
        c.revision = head.revision;
        const QString path = QDir(dir).filePath(c.file);
        // The file name includes a folder per character, which imwrite would not create. A failure
        // here returns before any manifest is written.
        if (!QDir().mkpath(QFileInfo(path).path()) ||
            !cv::imwrite(QFile::encodeName(path).toStdString(), w.cell.grey))
            return false;
        texts.append(manifest::cellText(c));
    }
    QByteArray joined;
    for (const QByteArray& t : texts) joined += (joined.isEmpty() ? "" : ",\n") + t;
    return manifest::write(QDir(dir).filePath(QStringLiteral("manifest.json")), head, pages,
                           {joined})
        .ok();
}

cv::Mat rasterised(const QList<font::Contour>& contours, cv::Size size, double scale,
                   QPointF origin, Qt::FillRule rule) {
    QPainterPath path;
    path.setFillRule(rule);
    const auto at = [&](const font::Point& p) {
        // Font y grows upwards and image y downwards, hence the swapped subtraction. With origin
        // (0, 800) and scale 0.5, point (100, 300) lands on (50, 250).
        return QPointF((p.x - origin.x()) * scale, (origin.y() - p.y) * scale);
    };
    for (const font::Contour& c : contours) {
        path.moveTo(at(c.start));
        for (const font::Segment& s : c.segments) {
            if (s.kind == font::Segment::Curve)
                path.cubicTo(at(s.c1), at(s.c2), at(s.end));
            else
                path.lineTo(at(s.end));
        }
        path.closeSubpath();
    }
    QImage image(size.width, size.height, QImage::Format_Grayscale8);
    image.fill(0);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(path, Qt::white);
    }
    const cv::Mat drawn(image.height(), image.width(), CV_8U, image.bits(),
                        size_t(image.bytesPerLine()));
    cv::Mat out;
    // Gives the result memory of its own, since drawn points into the local image.
    cv::threshold(drawn, out, 127, 255, cv::THRESH_BINARY);
    return out;
}

QPointF visualCentre(const cv::Mat& ink) {
    const cv::Rect box = cv::boundingRect(ink);
    const cv::Moments m = cv::moments(ink, true);
    if (m.m00 <= 0) return {};
    // Moments count from pixel centres, the box from pixel edges. A single pixel at (10, 10) has
    // its box centre at 10.5, and the added half brings its mass there too.
    const QPointF mass(m.m10 / m.m00 + 0.5, m.m01 / m.m00 + 0.5);
    return (QPointF(box.x + box.width / 2.0, box.y + box.height / 2.0) + mass) / 2;
}

}  // namespace cells
