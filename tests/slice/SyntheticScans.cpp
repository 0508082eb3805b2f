/*
 * Builds templates and turns their pages into grey scan images whose geometry is known exactly.
 * The template functions plan pages for a list of characters; makeScan draws one page and its ink
 * at 300 dpi, warps it as a scanner or camera would, then blurs it, dims it and adds noise. The
 * matrix that warps the pixels is kept in the Scan with the lens data, so truth can tell where a
 * printed point landed. ScanPdf stands apart: it packs finished images into a PDF, which is
 * complete once finish has run.
 */
#include "SyntheticScans.h"

#include "Gb2312.h"
#include "layout/CharacterTable.h"
#include "render/LayoutJson.h"
#include "render/PageRenderer.h"
#include "server/Seeder.h"

#include <QFont>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgRenderer>

#include <opencv2/imgproc.hpp>

#include <array>
#include <cmath>

namespace synthetic {

namespace {

// Strokes use the pen the caller has set, so a case that changes the pen, brush or font has to
// restore it for the next cell. k turns page units, 72 to the inch, into rendered pixels: 300 /
// 72, about 4.17.
void write(QPainter& painter, const Template& t, const SheetScan& sheet, int i, Writing writing,
           double k) {
    const double mm = k * 72 / 25.4;  // rendered pixels per mm
    const QRectF f = t.layout.frameRect(i);
    const QRectF r(f.x() * k, f.y() * k, f.width() * k, f.height() * k);
    const QPointF c = r.center();
    const double inner = r.width() * t.params.WidthInRadio;
    switch (writing) {
        case Writing::Kai: {
            // Counted through the whole template, not the page: with 12 cells a page, cell 0 of
            // page 2 is number 12.
            const qint64 cell = qint64(sheet.page - 1) * t.layout.cellsPerPage() + i;
            const char32_t ch = cellCharacter(t.characters, t.params.WriteCount, cell);
            QFont font(QStringLiteral("AR PL KaitiM GB"));
            font.setPixelSize(int(inner * 0.8));
            painter.save();
            painter.setFont(font);
            painter.drawText(r, Qt::AlignCenter, QString::fromUcs4(&ch, 1));
            painter.restore();
            break;
        }
        case Writing::OnCentreLine:
            painter.drawLine(QPointF(c.x() - inner * 0.4, c.y()),
                             QPointF(c.x() + inner * 0.4, c.y()));
            break;
        case Writing::DownCentreLine:
            painter.drawLine(QPointF(c.x(), c.y() - inner * 0.4),
                             QPointF(c.x(), c.y() + inner * 0.4));
            break;
        case Writing::Dot:
            // 1.5 mm both ways is 2.1 mm along the diagonal; the round caps of a 1.2 mm pen bring
            // it to about 3.3 mm.
            painter.drawLine(c, c + QPointF(1.5 * mm, 1.5 * mm));
            break;
        case Writing::PastInnerFrame:
            // In the small template the frames lie 15 units, about 5.3 mm, apart, so an end 2.5 mm
            // short of the outer frame falls near the middle of that gap.
            painter.drawLine(c, QPointF(r.right() - 2.5 * mm, c.y() + 0.3 * inner));
            break;
        case Writing::PastOuterFrame:
            painter.drawLine(c, QPointF(r.right() + 2 * mm, c.y() + 0.3 * inner));
            break;
        case Writing::Speck:
            // Filled without an outline, as the pen's 1.2 mm width would swamp a dot of 0.3 mm.
            painter.save();
            painter.setPen(Qt::NoPen);
            painter.setBrush(sheet.ink);
            painter.drawEllipse(c + QPointF(0.2 * inner, -0.2 * inner), 0.15 * mm, 0.15 * mm);
            painter.restore();
            break;
        case Writing::EdgeStain:
            painter.save();
            painter.setPen(Qt::NoPen);
            painter.setBrush(sheet.ink);
            // The centre lies one vertical radius above the frame's bottom edge, so the blot
            // touches that edge without crossing it.
            painter.drawEllipse(QPointF(c.x() + 0.2 * inner, r.bottom() - 0.6 * mm), 1.0 * mm,
                                0.6 * mm);
            painter.restore();
            break;
        case Writing::SlippedTip:
            // The line ends 0.4 mm inside the frame, and half a 1.2 mm pen in its round cap adds
            // 0.6 mm: one millimetre of ink shows in the cell.
            painter.drawLine(QPointF(r.left() - 2 * mm, c.y() - 0.3 * inner),
                             QPointF(r.left() + 0.4 * mm, c.y() - 0.3 * inner));
            break;
    }
}

}  // namespace

Template smallTemplate(const QString& uid, int characterCount,
                       const std::function<void(TemplateParams&)>& adjust) {
    Template t;
    TemplateParams& p = t.params;
    p.Title = QStringLiteral("切字测试");
    p.Uid = uid;
    p.MarginL = p.MarginT = p.MarginR = 42.52f;
    p.MarginB = 56.69f;
    p.PaddingX = p.PaddingY = 12;
    // In units of 1/72 inch: the outer frame is about 52.9 mm wide, the inner one 120 units.
    p.WidthOut = p.HeightOut = 150;
    p.WidthInRadio = p.HeightInRadio = 0.8f;
    p.TipSize = 12;
    p.WriteCount = 2;
    p.TianGridVisible = true;
    p.HorReflineList = {30, 120};
    p.OutFrameColor = QStringLiteral("#000000");
    p.InFrameColor = QStringLiteral("#404040");
    p.OutFrameWidth = 1;
    p.InFrameWidth = 0.75f;
    // Runs before planning, so the layout and its JSON both follow the changed parameters, which
    // must still allow a plan.
    if (adjust) adjust(p);
    t.characters = tableCharacters(wire::gb2312Hanzi(false)).mid(0, characterCount);
    t.layout = *planLayout(p, t.characters.size() * p.WriteCount);
    t.layoutJson = layoutJson(p, t.layout, t.characters);
    return t;
}

Template sampleTemplate(const QString& uid) {
    Template t;
    t.params = sampleTemplateParams(QStringLiteral("GB2312一级"));
    t.params.Uid = uid;
    t.params.WriteCount = 2;
    t.characters = tableCharacters(wire::gb2312Hanzi(true));
    // Level one has 3755 characters; written twice they fill 7510 cells, which take 94 pages of
    // 80.
    t.layout = *planLayout(t.params, t.characters.size() * t.params.WriteCount);
    t.layoutJson = layoutJson(t.params, t.layout, t.characters);
    return t;
}

Scan makeScan(const Template& t, const SheetScan& sheet) {
    // The page at 300 dpi, as printed.
    constexpr double renderDpi = 300;
    const double k = renderDpi / 72;
    // A served page replaces the print alone. Ink is still placed by t.layout, so the SVG must
    // come from the same layout.
    const QByteArray svg = !sheet.pageSvg.isEmpty()
                               ? sheet.pageSvg
                               : renderPageSvg(t.params, t.layout, t.characters, sheet.page - 1,
                                               {{}, t.params.Title, t.params.Uid});
    QImage page(int(std::lround(t.layout.pageWidth * k)), int(std::lround(t.layout.pageHeight * k)),
                QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are converted below.
        QPainter painter(&page);
        QSvgRenderer(svg).render(&painter, QRectF(0, 0, page.width(), page.height()));
        // Ink: a cross and a hook of a 1.2 mm brush well inside the inner frame.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(
            QPen(sheet.ink, sheet.penMm * renderDpi / 25.4, Qt::SolidLine, Qt::RoundCap));
        for (auto w = sheet.written.cbegin(); w != sheet.written.cend(); ++w)
            write(painter, t, sheet, w.key(), w.value(), k);
        for (int i : sheet.inked) {
            const QRectF f = t.layout.frameRect(i);
            const QRectF r(f.x() * k, f.y() * k, f.width() * k, f.height() * k);
            // The middle half of the frame each way, so the strokes and their round caps stay
            // clear of an inner frame at 0.8 of the width.
            const QRectF in = r.adjusted(r.width() * 0.25, r.height() * 0.25, -r.width() * 0.25,
                                         -r.height() * 0.25);
            painter.drawLine(in.topLeft(), in.bottomRight());
            painter.drawLine(QPointF(in.left(), in.center().y()), QPointF(in.right(), in.top()));
            painter.drawLine(QPointF(in.center().x(), in.top()), in.bottomLeft());
        }
    }
    const QImage grey8 = page.convertToFormat(QImage::Format_Grayscale8);
    // Wraps the image's memory without a copy, so grey8 must outlive it. The step is passed
    // because QImage may pad its rows.
    const cv::Mat rendered(grey8.height(), grey8.width(), CV_8U, const_cast<uchar*>(grey8.bits()),
                           size_t(grey8.bytesPerLine()));

    // The scanner or camera: the sheet placed on a bed (a little larger than the sheet) or in a
    // larger image, turned, skewed and tilted, bent by the lens, sampled at the scan's
    // resolution and lit unevenly.
    Scan scan;
    // Scan pixels per rendered pixel: 0.5 at 150 dpi, 2 at 600.
    const double s = sheet.dpi / renderDpi;
    const double angle = sheet.angleDegrees + (sheet.turned ? 180 : 0) + 90 * sheet.quarterTurns;
    // The bed holds the skewed sheet.
    const double skew = std::abs(sheet.angleDegrees) * CV_PI / 180;
    const double w = rendered.cols * s, h = rendered.rows * s;
    // The box around the tilted sheet, w cos + h sin by w sin + h cos. A sheet of 2480 by 3508
    // pixels at 3 degrees needs about 2660 by 3633.
    cv::Size2d upright(std::max(w, w * std::cos(skew) + h * std::sin(skew)),
                       std::max(h, w * std::sin(skew) + h * std::cos(skew)));
    if (sheet.quarterTurns % 2 != 0) std::swap(upright.width, upright.height);
    const cv::Size bed = sheet.canvasScale > 0
                             ? cv::Size(int(upright.width * sheet.canvasScale),
                                        int(upright.height * sheet.canvasScale))
                             : cv::Size(int(upright.width * 1.06), int(upright.height * 1.04));
    cv::Matx23d m = cv::getRotationMatrix2D(
        cv::Point2f(float(rendered.cols / 2.0), float(rendered.rows / 2.0)), angle, s);
    // The rotation keeps the sheet's centre in place; these shifts take it to the bed's centre and
    // on by the offset, a fraction of the bed's size.
    m(0, 2) += bed.width / 2.0 - rendered.cols / 2.0 + sheet.offset.x * bed.width;
    m(1, 2) += bed.height / 2.0 - rendered.rows / 2.0 + sheet.offset.y * bed.height;
    const cv::Matx33d m3(m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2), 0, 0, 1);
    cv::Matx33d flat = m3;
    if (sheet.perspective != 0) {
        // The sheet's corners (top left, top right, bottom right, bottom left), moved in.
        const double rw = rendered.cols, rh = rendered.rows, p = sheet.perspective;
        const cv::Point2d corner[] = {{0, 0}, {rw, 0}, {rw, rh}, {0, rh}};
        // With 0.04 on 2480 by 3508 pixels, the top left corner moves in by about 99 and down by
        // 70, the top right in by 99, and the bottom left up by 70.
        const cv::Point2d moved[] = {
            {p * rw, p * rh / 2}, {rw - p * rw, 0}, {rw, rh}, {0, rh - p * rh / 2}};
        std::array<cv::Point2f, 4> from, to;
        for (int i = 0; i < 4; ++i) {
            const cv::Vec3d a = m3 * cv::Vec3d(corner[i].x, corner[i].y, 1);
            const cv::Vec3d b = m3 * cv::Vec3d(moved[i].x, moved[i].y, 1);
            from[i] = cv::Point2f(float(a[0]), float(a[1]));
            to[i] = cv::Point2f(float(b[0]), float(b[1]));
        }
        // Both corner sets were taken through m3 first, so the tilt works on image points and has
        // to be applied after m3, on its left.
        flat = cv::Matx33d(cv::getPerspectiveTransform(from.data(), to.data())) * m3;
    }
    scan.lensBend = sheet.lensBend;
    scan.lensCentre = cv::Point2d((bed.width - 1) / 2.0, (bed.height - 1) / 2.0);
    scan.lensRadius = std::hypot(bed.width / 2.0, bed.height / 2.0);
    // warpPerspective takes the forward matrix and inverts it itself; remap in the other branch
    // wants the source point of each output pixel, hence the explicit inverse there.
    if (sheet.lensBend == 0) {
        cv::warpPerspective(rendered, scan.grey, flat, bed, cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                            cv::Scalar(sheet.background));
    } else {
        // Image pixel q shows the flat image's point c + (q - c)(1 + k r²), r relative to the
        // half diagonal; a band of rows at a time, to keep the maps small.
        scan.grey.create(bed, CV_8U);
        const cv::Matx33d back = flat.inv();
        const cv::Point2d c = scan.lensCentre;
        // Scaled so that the factor at the image's corner is exactly 1 + lensBend. A bend of 0.02
        // gives 1.02 there and 1.005 halfway out.
        const double bend = sheet.lensBend / (scan.lensRadius * scan.lensRadius);
        constexpr int band = 128;
        for (int y0 = 0; y0 < bed.height; y0 += band) {
            const int rows = std::min(band, bed.height - y0);
            cv::Mat mapX(rows, bed.width, CV_32F), mapY(rows, bed.width, CV_32F);
            for (int y = 0; y < rows; ++y) {
                float* mx = mapX.ptr<float>(y);
                float* my = mapY.ptr<float>(y);
                const double dy = y0 + y - c.y;
                for (int x = 0; x < bed.width; ++x) {
                    const double dx = x - c.x, f = 1 + bend * (dx * dx + dy * dy);
                    const cv::Vec3d r = back * cv::Vec3d(c.x + dx * f, c.y + dy * f, 1);
                    mx[x] = float(r[0] / r[2]);
                    my[x] = float(r[1] / r[2]);
                }
            }
            // Shares its rows with scan.grey. Size and type already fit, so remap writes straight
            // into the scan.
            cv::Mat out = scan.grey.rowRange(y0, y0 + rows);
            cv::remap(rendered, out, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                      cv::Scalar(sheet.background));
        }
    }
    // Above 300 dpi the blur grows with the resolution and keeps its size on paper: 1.6 pixels at
    // 600 dpi.
    cv::GaussianBlur(scan.grey, scan.grey, cv::Size(0, 0), 0.8 * std::max(1.0, s));
    if (sheet.lightGradient != 0) {
        cv::Mat light(scan.grey.size(), CV_32F);
        for (int y = 0; y < light.rows; ++y) {
            float* row = light.ptr<float>(y);
            for (int x = 0; x < light.cols; ++x)
                row[x] = float(1 - sheet.lightGradient *
                                       (double(x) / light.cols + double(y) / light.rows) / 2);
        }
        cv::Mat lit;
        scan.grey.convertTo(lit, CV_32F);
        cv::multiply(lit, light, lit);
        lit.convertTo(scan.grey, CV_8U);
    }
    // Signed, so that negative noise survives the addition; converting back clamps the sums to 0
    // to 255.
    cv::Mat noise(scan.grey.size(), CV_16S);
    cv::randn(noise, 0, sheet.noise);
    cv::Mat noisy;
    scan.grey.convertTo(noisy, CV_16S);
    noisy += noise;
    noisy.convertTo(scan.grey, CV_8U);
    // Page px x sits at rendered pixel index x kx - 0.5, the page stretched to whole pixels.
    const double kx = rendered.cols / t.layout.pageWidth, ky = rendered.rows / t.layout.pageHeight;
    scan.pageToFlat = flat * cv::Matx33d(kx, 0, -0.5, 0, ky, -0.5, 0, 0, 1);
    scan.pixelsPerMm = sheet.dpi / 25.4;
    return scan;
}

cv::Point2d Scan::truth(const QPointF& p) const {
    const cv::Vec3d v = pageToFlat * cv::Vec3d(p.x(), p.y(), 1);
    const cv::Point2d flat(v[0] / v[2], v[1] / v[2]);
    if (lensBend == 0) return flat;
    // The image point q that shows flat: q = c + (flat - c) / (1 + k |q - c|²), by iteration.
    const double k = lensBend / (lensRadius * lensRadius);
    // Starts from the unbent point and repeats q = c + (flat - c) / (1 + k |q - c|²). For a bend
    // of 0.06 a round leaves about a ninth of the error at the corner and less further in, so 20
    // rounds are ample.
    cv::Point2d q = flat;
    for (int i = 0; i < 20; ++i) {
        const cv::Point2d d = q - lensCentre;
        q = lensCentre + (flat - lensCentre) * (1 / (1 + k * d.dot(d)));
    }
    return q;
}

}  // namespace synthetic

namespace synthetic {

ScanPdf::ScanPdf(const QString& path, double dpi)
    : m_dpi(dpi), m_writer(std::make_unique<QPdfWriter>(path)) {
    m_writer->setResolution(int(std::lround(dpi)));
    // Without margins the painter's origin is the corner of the page, so the image can cover it
    // fully.
    m_writer->setPageMargins(QMarginsF(0, 0, 0, 0));
}

ScanPdf::~ScanPdf() {
    finish();
}

bool ScanPdf::addPage(const cv::Mat& grey) {
    // In points: 1654 pixels at 200 dpi make 595.44. ExactMatch keeps Qt from snapping to a
    // standard size close by.
    const QPageSize size(QSizeF(grey.cols / m_dpi * 72, grey.rows / m_dpi * 72), QPageSize::Point,
                         QString(), QPageSize::ExactMatch);
    if (!m_writer->setPageSize(size)) return false;
    // The page size must be set before the painter opens the first page or newPage starts a
    // further one, as it applies to the page begun next.
    if (!m_painter)
        m_painter = std::make_unique<QPainter>(m_writer.get());
    else if (!m_writer->newPage())
        return false;
    // One device pixel per image pixel: the image goes in at its own resolution.
    const QImage image(grey.data, grey.cols, grey.rows, int(grey.step), QImage::Format_Grayscale8);
    m_painter->drawImage(QRectF(0, 0, grey.cols, grey.rows), image);
    return m_painter->isActive();
}

bool ScanPdf::finish() {
    // False when no page was added, and on a second call, so the destructor may call it again
    // after an explicit finish.
    if (!m_painter) return false;
    const bool ended = m_painter->end();
    m_painter.reset();
    return ended;
}

}  // namespace synthetic
