/*
 * Fills a cut folder without putting scans on disk. One Slicer is opened on the folder, given the
 * pages in order as images drawn in memory, and asked for the summary at the end; the first
 * failure ends the run and is returned to the caller.
 */
#include "SyntheticCutFolder.h"

#include "SliceLayout.h"
#include "Slicer.h"

#include <algorithm>

namespace synthetic {

Result<void> cutFolder(const Template& t, const QString& dir,
                       const std::function<SheetScan(int page)>& sheetOf, int pages) {
    Result<SliceLayout> layout = parseSliceLayout(t.layoutJson);
    if (!layout.ok()) return layout.asFailure();
    Slicer slicer(std::move(layout).value(), dir, false);
    if (const Result<void> opened = slicer.open(); !opened.ok()) return opened;
    // A count above the template's page total is cut down to that total.
    const int last = pages > 0 ? std::min(pages, t.layout.pageCount) : t.layout.pageCount;
    for (int page = 1; page <= last; ++page) {
        const Scan scan = makeScan(t, sheetOf(page));
        const Slicer::ScanPage where{QStringLiteral("page-%1.png").arg(page)};
        if (const Result<Slicer::PageCut> cut = slicer.cutPage(scan.grey, where); !cut.ok())
            return cut.asFailure();
    }
    return slicer.saveSummary();
}

SheetScan kaiSheet(const Template& t, int page) {
    SheetScan sheet;
    sheet.page = page;
    sheet.angleDegrees = page % 2 ? 1 : -1.5;
    for (int i = 0; i < t.layout.cellsOnPage(page - 1); ++i) sheet.written.insert(i, Writing::Kai);
    return sheet;
}

}  // namespace synthetic
