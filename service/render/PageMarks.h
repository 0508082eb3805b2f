#pragma once

#include "layout/PageLayout.h"
#include "protocol/TemplateParams.h"

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>

// Registration marks and the QR page code, so that a scanned sheet can be found, straightened
// and cut back into cells. All lengths in px (72 to the inch) unless named Mm.
namespace pagemarks {

constexpr double kPxPerMm = 72.0 / 25.4;
// Office printers leave about 4 mm unprinted; nothing of ours comes closer than 5 mm.
constexpr double kEdgeMm = 5;
// A filled disc: found by its shape at any scale, its centre exact to a fraction of a pixel
// even when blurred, and it looks the same turned by 180°.
constexpr double kMarkDiameterMm = 4;
constexpr double kMarkCentreMm = 7;  // from both edges of its corner: the disc starts at 5 mm
constexpr double kMarkClearanceMm = 1;
// Module sizes tried, largest first; 0.4 mm is still 2.4 px at 150 dpi.
constexpr double kModuleSizesMm[] = {0.5, 0.45, 0.4};
constexpr int kQuietModules = 4;

struct PageMarks {
    bool present = false;
    QString missingReason;           // why there are none, in Chinese
    std::array<QPointF, 4> marks{};  // centres: top left, top right, bottom right, bottom left
    double markDiameter = 0;
    QRectF code;  // the symbol, without its quiet zone
    int codeModules = 0;
    double moduleSize = 0;
};

// What a page's content may not be covered by: every block with its hint text and confirm
// box, and the footer.
QList<QRectF> occupiedAreas(const TemplateParams& p, const PageLayout& l);

// Where the marks and the code go on every page of the template, or why they do not fit.
PageMarks planPageMarks(const TemplateParams& p, const PageLayout& l);

// The marks and the code of page (0-based) as SVG elements; empty when marks.present is false.
// revision: layout/TemplateRevision.h.
QByteArray marksSvg(const PageMarks& marks, const QString& uid, const QString& revision, int page,
                    int pageCount);

}  // namespace pagemarks
