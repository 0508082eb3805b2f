#include "SyntheticScans.h"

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

#include <cmath>

namespace synthetic {

namespace {

void write(QPainter& painter, const Template& t, const SheetScan& sheet, int i, Writing writing,
           double k) {
    const double mm = k * 72 / 25.4;  // rendered pixels per mm
    const QRectF f = t.layout.frameRect(i);
    const QRectF r(f.x() * k, f.y() * k, f.width() * k, f.height() * k);
    const QPointF c = r.center();
    const double inner = r.width() * t.params.WidthInRadio;
    switch (writing) {
        case Writing::Kai: {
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
            painter.drawLine(c, c + QPointF(1.5 * mm, 1.5 * mm));
            break;
        case Writing::PastInnerFrame:
            painter.drawLine(c, QPointF(r.right() - 2.5 * mm, c.y() + 0.3 * inner));
            break;
        case Writing::PastOuterFrame:
            painter.drawLine(c, QPointF(r.right() + 2 * mm, c.y() + 0.3 * inner));
            break;
        case Writing::Speck:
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
            painter.drawEllipse(QPointF(c.x() + 0.2 * inner, r.bottom() - 0.6 * mm), 1.0 * mm,
                                0.6 * mm);
            painter.restore();
            break;
        case Writing::SlippedTip:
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
    if (adjust) adjust(p);
    t.characters = tableCharacters(gb2312Hanzi(false)).mid(0, characterCount);
    t.layout = *planLayout(p, t.characters.size() * p.WriteCount);
    t.layoutJson = layoutJson(p, t.layout, t.characters);
    return t;
}

Template sampleTemplate(const QString& uid) {
    Template t;
    t.params = sampleTemplateParams(QStringLiteral("GB2312一级"));
    t.params.Uid = uid;
    t.params.WriteCount = 2;
    t.characters = tableCharacters(gb2312Hanzi(true));
    t.layout = *planLayout(t.params, t.characters.size() * t.params.WriteCount);
    t.layoutJson = layoutJson(t.params, t.layout, t.characters);
    return t;
}

Scan makeScan(const Template& t, const SheetScan& sheet) {
    // The page at 300 dpi, as printed.
    constexpr double renderDpi = 300;
    const double k = renderDpi / 72;
    const QByteArray svg = renderPageSvg(t.params, t.layout, t.characters, sheet.page - 1,
                                         {{}, t.params.Title, t.params.Uid});
    QImage page(int(std::lround(t.layout.pageWidth * k)), int(std::lround(t.layout.pageHeight * k)),
                QImage::Format_RGB32);
    page.fill(Qt::white);
    {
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
            const QRectF in = r.adjusted(r.width() * 0.25, r.height() * 0.25, -r.width() * 0.25,
                                         -r.height() * 0.25);
            painter.drawLine(in.topLeft(), in.bottomRight());
            painter.drawLine(QPointF(in.left(), in.center().y()), QPointF(in.right(), in.top()));
            painter.drawLine(QPointF(in.center().x(), in.top()), in.bottomLeft());
        }
    }
    const QImage grey8 = page.convertToFormat(QImage::Format_Grayscale8);
    const cv::Mat rendered(grey8.height(), grey8.width(), CV_8U, const_cast<uchar*>(grey8.bits()),
                           size_t(grey8.bytesPerLine()));

    // The scanner: a bed a little larger than the sheet, the sheet skewed on it (and upside
    // down if asked), sampled at the scan's resolution.
    const double s = sheet.dpi / renderDpi;
    const double angle = sheet.angleDegrees + (sheet.turned ? 180 : 0);
    const cv::Size bed(int(rendered.cols * s * 1.06), int(rendered.rows * s * 1.04));
    cv::Matx23d m = cv::getRotationMatrix2D(
        cv::Point2f(float(rendered.cols / 2.0), float(rendered.rows / 2.0)), angle, s);
    m(0, 2) += bed.width / 2.0 - rendered.cols / 2.0;
    m(1, 2) += bed.height / 2.0 - rendered.rows / 2.0;
    Scan scan;
    cv::warpAffine(rendered, scan.grey, m, bed, cv::INTER_AREA, cv::BORDER_CONSTANT,
                   cv::Scalar(235));
    cv::GaussianBlur(scan.grey, scan.grey, cv::Size(0, 0), 0.8 * std::max(1.0, s));
    cv::Mat noise(scan.grey.size(), CV_16S);
    cv::randn(noise, 0, sheet.noise);
    cv::Mat noisy;
    scan.grey.convertTo(noisy, CV_16S);
    noisy += noise;
    noisy.convertTo(scan.grey, CV_8U);
    // Page px x sits at rendered pixel index x k - 0.5.
    const cv::Matx23d toRendered(k, 0, -0.5, 0, k, -0.5);
    const cv::Matx33d r3(toRendered(0, 0), toRendered(0, 1), toRendered(0, 2), toRendered(1, 0),
                         toRendered(1, 1), toRendered(1, 2), 0, 0, 1);
    const cv::Matx33d m3(m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2), 0, 0, 1);
    const cv::Matx33d both = m3 * r3;
    scan.pageToScan =
        cv::Matx23d(both(0, 0), both(0, 1), both(0, 2), both(1, 0), both(1, 1), both(1, 2));
    scan.pixelsPerMm = sheet.dpi / 25.4;
    return scan;
}

}  // namespace synthetic

namespace synthetic {

ScanPdf::ScanPdf(const QString& path, double dpi)
    : m_dpi(dpi), m_writer(std::make_unique<QPdfWriter>(path)) {
    m_writer->setResolution(int(std::lround(dpi)));
    m_writer->setPageMargins(QMarginsF(0, 0, 0, 0));
}

ScanPdf::~ScanPdf() {
    finish();
}

bool ScanPdf::addPage(const cv::Mat& grey) {
    const QPageSize size(QSizeF(grey.cols / m_dpi * 72, grey.rows / m_dpi * 72), QPageSize::Point,
                         QString(), QPageSize::ExactMatch);
    if (!m_writer->setPageSize(size)) return false;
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
    if (!m_painter) return false;
    const bool ended = m_painter->end();
    m_painter.reset();
    return ended;
}

}  // namespace synthetic
