/*
 * Gathers the page geometry, guides, marks and revision into a header and hands it to the layout
 * file writer together with a callback that works out one cell at a time. Cells are numbered
 * through the whole template from 0, and the callback derives page, box and character from that
 * number, so no list of cells is built here.
 */
#include "LayoutJson.h"

#include "LayoutFile.h"
#include "PageMarks.h"
#include "PageRenderer.h"
#include "layout/TemplateRevision.h"

namespace {

wire::LayoutMarks layoutMarks(const pagemarks::PageMarks& m) {
    wire::LayoutMarks out;
    out.present = m.present;
    out.reason = m.missingReason;
    // Copied even when present is false: planPageMarks sets the centres before it knows whether
    // everything fits, so present has to be checked first.
    out.centres = m.marks;
    out.diameter = m.markDiameter;
    out.code = m.code;
    out.codeModules = m.codeModules;
    out.moduleSize = m.moduleSize;
    return out;
}

// What is printed inside every cell and is no ink: the slicer looks past it.
wire::LayoutGuides layoutGuides(const TemplateParams& p) {
    wire::LayoutGuides g;
    // The mi grid implies the tian grid, so MiGridVisible alone sets both flags.
    g.tian = p.TianGridVisible || p.MiGridVisible;
    g.mi = p.MiGridVisible;
    g.centre = p.CenterVisible;
    // Keeps only lines strictly inside the cell: with HeightOut 100, a line at 50 stays while 0
    // and 100 are dropped.
    for (float y : p.HorReflineList)
        if (y > 0 && y < p.HeightOut) g.refLines.append(y);
    g.outerLineWidth = p.OutFrameWidth;
    g.innerLineWidth = p.InFrameWidth;
    return g;
}

}  // namespace

QByteArray layoutJson(const TemplateParams& p, const PageLayout& l,
                      const QList<char32_t>& characters) {
    wire::LayoutHeader h;
    h.uid = p.Uid;
    h.title = p.Title;
    h.revision = templateRevision(p, characters);
    h.pageWidth = l.pageWidth;
    h.pageHeight = l.pageHeight;
    h.pageCount = l.pageCount;
    h.columns = l.columns;
    h.rows = l.rows;
    h.writeCount = p.WriteCount;
    h.pxPerMm = pagemarks::kPxPerMm;
    // The ratios are fractions of the outer frame: a WidthOut of 80 with a ratio of 0.5 gives 40.
    h.innerWidth = p.WidthOut * p.WidthInRadio;
    h.innerHeight = p.HeightOut * p.HeightInRadio;
    h.guides = layoutGuides(p);
    h.marks = layoutMarks(pagemarks::planPageMarks(p, l));
    const int perPage = l.cellsPerPage();
    const qint64 writeCount = p.WriteCount;
    // With 12 cells per page, cell 25 is on page 25 / 12 + 1 = 3 at position 25 % 12 = 1. perPage
    // must not be 0 when the callback runs.
    return wire::writeLayoutFile(h, l.cellCount, [&](qint64 cell) {
        return wire::LayoutCell{int(cell / perPage + 1), l.frameRect(int(cell % perPage)),
                                cellCharacter(characters, writeCount, cell)};
    });
}
