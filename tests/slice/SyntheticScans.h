#pragma once

// Scans made from the service's own pages: a page rendered from its SVG, ink drawn into
// chosen cells, then skewed, scaled, blurred and noised like a flatbed scan, or placed,
// tilted, bent and unevenly lit like a photo.
#include "layout/PageLayout.h"
#include "protocol/TemplateParams.h"

#include <opencv2/core.hpp>

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>

#include <memory>

#include <functional>

namespace synthetic {

struct Template {
    TemplateParams params;
    QList<char32_t> characters;
    PageLayout layout;
    QByteArray layoutJson;
};

// A small template: large cells with Tian grid, reference lines and a dark inner frame,
// WriteCount 2, pages of 12 cells; adjust may change the parameters before the layout.
Template smallTemplate(const QString& uid, int characterCount,
                       const std::function<void(TemplateParams&)>& adjust = {});
// The same with the given characters, in that order.
Template smallTemplateOf(const QString& uid, const QList<char32_t>& characters,
                         const std::function<void(TemplateParams&)>& adjust = {});
// The service's seeded sample (GB2312 level one on A4, 80 cells a page), each character
// written twice: 94 pages.
Template sampleTemplate(const QString& uid);
// The sample's page with other characters, each written so many times.
Template sampleTemplateOf(const QString& uid, const QList<char32_t>& characters, int writeCount);

// What is written into a cell, besides the plain strokes of SheetScan::inked.
enum class Writing {
    Kai,             // the cell's own character in a Kai font, as a calligrapher would
    OnCentreLine,    // 一 right on the Tian grid's horizontal line
    DownCentreLine,  // 丨 right on its vertical line
    Dot,             // 丶: a short stroke of about 3 mm
    PastInnerFrame,  // a stroke from the middle to between the two frames
    PastOuterFrame,  // a stroke from the middle across the outer frame
    Speck,           // a 0.3 mm dot of dust
    EdgeStain,       // a blot of about 1 mm² along the outer frame
    SlippedTip,      // the last millimetre of a stroke coming in across the frame
    KaiBlotted,      // Kai, with a blot of ink over a third of it
    KaiClipped,      // Kai, written so far to the right that it runs across the outer frame
};

struct SheetScan {
    int page = 1;                     // 1-based
    QByteArray pageSvg;               // the page as a service served it; empty: drawn here
    QSet<int> inked;                  // cells on the page (0-based) with a stroke drawn in
    QHash<int, Writing> written;      // cells with other writing
    QColor ink = QColor(20, 20, 20);  // of every stroke
    double penMm = 1.2;               // the stroke's width
    double dpi = 300;                 // of the scan
    double angleDegrees = 3;          // skew, anticlockwise
    bool turned = false;              // fed in upside down
    double noise = 6;                 // grey levels, standard deviation

    // Where the sheet lies in the image and what a camera does to it; the defaults are a
    // flatbed's.
    int quarterTurns = 0;    // more anticlockwise turns; an odd number makes the image landscape
    double canvasScale = 0;  // the image this many times the sheet; 0: a bed a little larger
    cv::Point2d offset;      // the sheet's centre from the image's, in fractions of its size
    // A camera's tilt: the sheet's top is this fraction of its width shorter at each end, its
    // left side half that.
    double perspective = 0;
    // A lens's radial bend: a point of the image's corner shows what lies (1 + lensBend) times
    // as far from the centre (barrel when positive); nearer points in proportion to the square
    // of the distance.
    double lensBend = 0;
    double lightGradient = 0;  // light falling off towards the bottom right: this much darker
    int background = 235;      // what the image shows around the sheet
};

struct Scan {
    cv::Mat grey;
    double pixelsPerMm = 0;  // the resolution asked for; a photo's varies over the sheet

    // The truth: where page point p (page px) lies in the image (pixel centres at whole
    // numbers).
    cv::Point2d truth(const QPointF& p) const;

    cv::Matx33d pageToFlat;  // page px to the image before the lens bends it
    double lensBend = 0;
    cv::Point2d lensCentre;
    double lensRadius = 1;  // half the image's diagonal
};

Scan makeScan(const Template& t, const SheetScan& sheet);

}  // namespace synthetic

class QPdfWriter;
class QPainter;

namespace synthetic {

// Scans as an office scanner files them: a PDF of one page per scan, each page the size of the
// scanner's bed, with the scan's image embedded at dpi. Pages are written as they are added.
class ScanPdf {
public:
    ScanPdf(const QString& path, double dpi);
    ~ScanPdf();
    bool addPage(const cv::Mat& grey);
    bool finish();

private:
    double m_dpi;
    std::unique_ptr<QPdfWriter> m_writer;
    std::unique_ptr<QPainter> m_painter;
};

}  // namespace synthetic
