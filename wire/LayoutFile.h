#pragma once

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>
#include <functional>

#include "Result.h"

// layout.json: the machine-readable layout of a template's printed pages, which the service
// writes and the slicer reads to cut scans back into cells. Lengths in the page's px (72 to
// the inch); the marks and the page code are also given in mm for people reading the file.
namespace wire {

// What is printed inside every cell and is no ink.
struct LayoutGuides {
    bool tian = false, mi = false, centre = false;
    QList<double> refLines;  // from the frame's top
    double outerLineWidth = 0, innerLineWidth = 0;

    friend bool operator==(const LayoutGuides&, const LayoutGuides&) = default;
};

// The registration discs and the page code, the same on every page; or why a page has none.
struct LayoutMarks {
    bool present = false;
    QString reason;                    // when not present
    std::array<QPointF, 4> centres{};  // top left, top right, bottom right, bottom left
    double diameter = 0;
    QRectF code;
    int codeModules = 0;
    double moduleSize = 0;

    friend bool operator==(const LayoutMarks&, const LayoutMarks&) = default;
};

struct LayoutCell {
    int page = 0;  // 1-based
    QRectF frame;  // the outer frame
    char32_t character = 0;

    friend bool operator==(const LayoutCell&, const LayoutCell&) = default;
};

// Everything but the cells.
struct LayoutHeader {
    QString uid, title, revision;
    double pageWidth = 0, pageHeight = 0;
    int pageCount = 0, columns = 0, rows = 0;
    qint64 writeCount = 1;
    double pxPerMm = 72.0 / 25.4;
    double innerWidth = 0, innerHeight = 0;  // the inner frame; 0 when there is none
    LayoutGuides guides;
    LayoutMarks marks;

    friend bool operator==(const LayoutHeader&, const LayoutHeader&) = default;
};

struct TemplateLayout {
    LayoutHeader header;
    QList<LayoutCell> cells;  // in page order
};

// The file's text. The cells come one at a time from cellAt(0 … cellCount - 1), since a large
// template has millions and they follow from the grid. Lengths are written to 0.01 px.
QByteArray writeLayoutFile(const LayoutHeader& header, qint64 cellCount,
                           const std::function<LayoutCell(qint64)>& cellAt);

// Reads the file. The cells go to onCell in order, each checked (a real character, a page that
// does not go back, within the page count, a frame with an area); onCell may refuse one with a
// failure of its own. Gives the header, or the Chinese reason why the file cannot be used.
Result<LayoutHeader> readLayoutFile(const QByteArray& json,
                                    const std::function<Result<void>(const LayoutCell&)>& onCell);
// The same, keeping the cells.
Result<TemplateLayout> readLayoutFile(const QByteArray& json);

// A character's name in file and folder names: "U+4E00", "U+20000".
QString codePointName(char32_t c);
// A character's code in the file: "4E00", "20000".
QString codePointCode(char32_t c);
// The character of such a code, or 0 when it names none (only hex digits of a scalar value:
// a code names files).
char32_t codePointOfCode(const QString& code);

// Appends v to 0.01, without trailing zeros: 12, 12.5, 12.25, -0.1.
void appendHundredths(QByteArray& out, double v);

}  // namespace wire
