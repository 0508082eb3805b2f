#pragma once

#include "Manifest.h"
#include "SliceLayout.h"

#include <QMap>
#include <QString>

// Cuts scanned sheets of one template into one image per cell, DIR/U+4E00/U+4E00_2.png for
// the second time 一 is written, and keeps DIR/manifest.json up to date after every page, so
// an interrupted run loses nothing. Pages already cut, by this run or an earlier one into the
// same folder, are not cut again, and no file is overwritten, unless force is set.
class Slicer {
public:
    Slicer(SliceLayout layout, QString outDir, bool force);

    // Reads the manifest an earlier run left in the folder. Fails when it is unreadable or
    // belongs to another template (unless force).
    Result<void> open();

    // What one scan gave.
    struct PageCut {
        int page = 0;
        int cells = 0, blanks = 0;
        QString message;  // what was done, in Chinese
    };
    // One scan: PNG, JPEG or TIFF, any resolution, the sheet anywhere in it and turned any way,
    // or a photo of it. Every cell is placed by its own frame; a page with a cell that cannot
    // be placed to within kMaxCellErrorMm is refused, and nothing of it is cut.
    Result<PageCut> sliceScan(const QString& path);

    // Per character, how many written samples were found and which are blank; missing pages.
    // Brief: only the heading, the missing pages and the characters to write again.
    QString summary(bool brief = false) const;
    // The summary also goes to DIR/summary.txt.
    Result<void> saveSummary() const;

    const SliceLayout& layout() const { return m_layout; }
    QString manifestPath() const;

private:
    Result<void> saveManifest() const;

    SliceLayout m_layout;
    QString m_outDir;
    bool m_force = false;
    // What a page cut keeps in memory: its cells already written out as manifest text, and
    // what the summary needs of each, so that a long run's memory hardly grows with its pages.
    struct CellRecord {
        char32_t character = 0;
        int repeat = 0;
        bool blank = true;
    };
    struct PageRecord {
        manifest::Page info;
        QByteArray cellJson;  // the page's cells as manifest text, one a line
        QList<CellRecord> cells;
    };
    static void addCell(PageRecord& page, const manifest::Cell& cell);

    QMap<int, PageRecord> m_pages;
};
