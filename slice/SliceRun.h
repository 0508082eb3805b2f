#pragma once

#include "LayoutBook.h"
#include "Result.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class Slicer;

// One run of the slicer over the scans a person chose, as scribora-slice and the generator
// window start it: every page cut by the layout of the template revision its code names.
// With a fixed layout, every page goes to the given folder and pages of another template or
// revision are refused. With the service, a first pass reads every page's code (and fetches
// each revision's layout once), so that before anything is written the run knows which
// templates it meets: one goes to the given folder itself, several each to a folder of its own
// inside it (TemplateFolders.h). A page or scan that cannot be cut is told and the others go
// on.
class SliceRun {
public:
    SliceRun(std::shared_ptr<LayoutBook> book, QString outDir, bool force);
    ~SliceRun();

    // A page handled: read in the first pass, or cut (or refused) in the second.
    struct Step {
        bool cutting = true;  // false: the first pass, reading page codes
        int scan = 0;         // which of the scans, 0-based
        QString name;         // "a.pdf 第 2 页", or the scan's file name
        bool ok = true;
        QString text;             // what was done, or why not
        int done = 0, total = 0;  // pages handled in this pass, of those known so far (a scan
                                  // not yet opened counts as one)
    };
    // After every page; false stops the run there.
    using Progress = std::function<bool(const Step&)>;

    // Fails, writing nothing, when no folder it needs can be opened (another run holds it, or
    // it holds another template's cells).
    Result<void> run(const QStringList& scans, const Progress& progress);

    // Scans of which a page or the whole could not be cut.
    int failedScans() const { return m_failedScans; }
    bool stopped() const { return m_stopped; }
    // The folders cut into, one per template.
    QStringList folders() const;
    // Each folder's summary, under its name when there are several (Slicer::summary).
    QString summary(bool brief = false) const;
    // Every folder's summary.txt.
    Result<void> saveSummaries() const;

private:
    struct Pass;
    Result<void> runFixed(const QStringList& scans, const Progress& progress);
    Result<void> runByCode(const QStringList& scans, const Progress& progress);

    std::shared_ptr<LayoutBook> m_book;
    QString m_outDir;
    bool m_force = false;
    // In the order met.
    QList<std::shared_ptr<Slicer>> m_slicers;
    int m_failedScans = 0;
    bool m_stopped = false;
};
