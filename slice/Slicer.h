#pragma once

#include "LayoutBook.h"
#include "Manifest.h"
#include "PageCode.h"
#include "PageFinder.h"
#include "SliceLayout.h"

#include <QHash>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <opencv2/core.hpp>

class OutputFolder;
class ScanSource;

// Cuts scanned sheets of one template into one image per cell, DIR/U+4E00/U+4E00_2.png for
// the second time 一 is written, and keeps DIR/manifest.json up to date after every page, so
// an interrupted run loses nothing. Each page is cut by the layout of the revision its code
// names, which the layout book gives; pages of several revisions go into one folder, the cells
// of each revision but the folder's first named apart (Manifest.h). Pages already cut, by this
// run or an earlier one into the same folder, are not cut again, and no file is overwritten,
// unless force is set; a page scanned twice is named with both scans. Files are written only
// inside the folder, never through a link (OutputFolder), and one run at a time holds the
// folder.
class Slicer {
public:
    // templateLayout: a layout of the template the folder is for (null: the book's first at
    // hand). A new folder's head is the revision of the first page cut into it.
    Slicer(std::shared_ptr<LayoutBook> book, LayoutBook::Layout templateLayout, QString outDir,
           bool force);
    // By this one layout alone (FixedLayoutBook).
    Slicer(SliceLayout layout, QString outDir, bool force);
    ~Slicer();

    // Locks the folder and reads the manifest an earlier run left there, with the layouts of
    // the revisions it holds. Fails when another run holds the folder, or its manifest is
    // unreadable or belongs to another template (unless force).
    Result<void> open();

    // Where a page came from: the scan as given and, for a scan of several pages, which one.
    struct ScanPage {
        QString scan;
        int index = 0;  // 0-based
        int count = 1;  // the scan's pages
        // "a.pdf 第 2 页", or "a.png" for a scan of one page.
        QString name() const;
    };
    // What one page gave.
    struct PageCut {
        int page = 0;
        QString revision;
        int cells = 0, blanks = 0, doubtful = 0, clipped = 0;
        QString message;  // what was done, in Chinese
    };
    // After each page, cut or refused; false stops before the next page.
    using PageReport = std::function<bool(const ScanPage&, const Result<PageCut>&)>;

    // One scan: PNG, JPEG, or every page of a TIFF or PDF; any resolution, the sheet anywhere
    // in it and turned any way, or a photo of it. Every cell is placed by its own frame; a page
    // with a cell that cannot be placed to within kMaxCellErrorMm is refused, and nothing of it
    // is cut, and so is a page of another template. Its pages are read and cut one at a time,
    // each told to onPage; a page refused does not stop the others. Gives the scan's number of
    // pages, or why it cannot be read at all (then no page is told).
    Result<int> sliceScan(const QString& path, const PageReport& onPage);
    // The same for a caller that wants one answer: the pages are cut until one is refused, and
    // that refusal is given (named by its page where the scan has several), else the last
    // page's cut.
    Result<PageCut> sliceScan(const QString& path);
    // One page read from its scan; located: what an earlier look at it found, if any.
    Result<PageCut> cutPage(const cv::Mat& grey, const ScanPage& where,
                            const std::optional<LocatedPage>& located = std::nullopt);

    // Per character, how many written samples were found and which are blank; per revision,
    // the pages cut and missing. Brief: only the heading, the missing pages and the characters
    // to write again.
    QString summary(bool brief = false) const;
    // The summary also goes to DIR/summary.txt, when this run cut a page or there is none yet:
    // a run that cut nothing leaves the folder as it was.
    Result<void> saveSummary() const;

    QString uid() const { return m_template->uid; }
    // The head's title, else the template layout's.
    QString title() const;
    const QString& outDir() const { return m_outDir; }
    QString manifestPath() const;

private:
    Result<void> readManifest();
    Result<PageCut> cutFound(const cv::Mat& grey, const ScanPage& where,
                             const LayoutBook::Layout& layout, const FoundPage& found);
    Result<void> saveManifest() const;
    // The folder's head revision; before its first page, the template layout's.
    QString headRevision() const;

    std::shared_ptr<LayoutBook> m_book;
    LayoutBook::Layout m_template;
    QString m_outDir;
    bool m_force = false;
    std::optional<manifest::Head> m_head;  // once the folder has one
    // The layouts of the revisions in the folder: null for one the book cannot give.
    QHash<QString, LayoutBook::Layout> m_layouts;
    // What a page cut keeps in memory: its cells already written out as manifest text, and
    // what the summary needs of each, so that a long run's memory hardly grows with its pages.
    struct CellRecord {
        char32_t character = 0;
        int repeat = 0;
        bool blank = true;
        bool doubtful = false;
        bool clipped = false;
    };
    struct PageRecord {
        manifest::Page info;
        QByteArray cellJson;  // the page's cells as manifest text, one a line
        QList<CellRecord> cells;
    };
    static void addCell(PageRecord& page, const manifest::Cell& cell);

    using PageKey = std::pair<QString, int>;  // revision, page
    QMap<PageKey, PageRecord> m_pages;
    // The head revision's pages first, then the others', each in page order.
    QList<const PageRecord*> pagesInOrder() const;
    std::unique_ptr<OutputFolder> m_folder;
    bool m_changed = false;  // a page was cut by this run
};
