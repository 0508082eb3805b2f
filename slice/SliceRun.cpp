/*
 * Cuts a batch of scans into folders, one per template. With a fixed layout book, run sends the
 * scans straight through a single Slicer. Otherwise a first pass reads the code on the pages, the
 * folders are planned from the templates met, and a second pass cuts; planning needs the full
 * list, so the passes cannot be merged. Progress is told step by step, and a false answer sets
 * m_stopped, which ends the loops. m_slicers is what run leaves behind for folders, summary and
 * saveSummaries.
 */
#include "SliceRun.h"

#include "PageFinder.h"
#include "PageGuard.h"
#include "ScanSource.h"
#include "Slicer.h"
#include "TemplateFolders.h"

#include <QFileInfo>

#include <new>
#include <optional>
#include <vector>

namespace {

QString fileName(const QString& path) {
    return QFileInfo(path).fileName();
}

}  // namespace

// What the first pass learnt of a scan: that it cannot be read, or each page's code and, where
// a layout at hand found it, where it lies (the second pass need not look again).
struct SliceRun::Pass {
    std::optional<Failure> unreadable;
    // Entry j belongs to page j; a failed page keeps its failure here, to be told again in the
    // second pass.
    std::vector<Result<LocatedPage>> pages;
};

SliceRun::SliceRun(std::shared_ptr<LayoutBook> book, QString outDir, bool force)
    : m_book(std::move(book)), m_outDir(std::move(outDir)), m_force(force) {}

SliceRun::~SliceRun() = default;

// Resets what an earlier run left, so one object can be run again. Pages and scans that fail are
// told through progress and counted in m_failedScans; the result itself fails when no folder can
// be opened.
Result<void> SliceRun::run(const QStringList& scans, const Progress& progress) {
    m_slicers.clear();
    m_failedScans = 0;
    m_stopped = false;
    return m_book->isFixed() ? runFixed(scans, progress) : runByCode(scans, progress);
}

Result<void> SliceRun::runFixed(const QStringList& scans, const Progress& progress) {
    auto slicer = std::make_shared<Slicer>(m_book, nullptr, m_outDir, m_force);
    if (const Result<void> opened = slicer->open(); !opened.ok()) return opened;
    m_slicers.append(slicer);
    int done = 0, total = int(scans.size());
    for (int i = 0; i < scans.size() && !m_stopped; ++i) {
        bool failed = false;
        const Result<int> pages = slicer->sliceScan(
            scans.at(i), [&](const Slicer::ScanPage& where, const Result<Slicer::PageCut>& cut) {
                // total starts with one step per scan and grows once the page count is known: 3
                // scans, the first of 5 pages, make 3 + 4 = 7.
                if (where.index == 0) total += where.count - 1;
                failed = failed || !cut.ok();
                m_stopped = !progress({true, i, where.name(), cut.ok(),
                                       cut.ok() ? cut->message : cut.error(), ++done, total});
                return !m_stopped;
            });
        if (!pages.ok()) {
            failed = true;
            m_stopped =
                !progress({true, i, fileName(scans.at(i)), false, pages.error(), ++done, total});
        }
        // Adds 0 or 1, so a scan counts once however many of its pages failed.
        m_failedScans += failed;
    }
    return {};
}

Result<void> SliceRun::runByCode(const QStringList& scans, const Progress& progress) {
    // First pass: every page's code, and each revision's layout fetched as it is met, so that
    // the following pages are read where it puts their code.
    std::vector<Pass> passes(scans.size());
    int done = 0, total = int(scans.size());
    for (int i = 0; i < scans.size(); ++i) {
        Result<std::unique_ptr<ScanSource>> source = ScanSource::open(scans.at(i));
        if (!source.ok()) {
            passes[i].unreadable = source.asFailure();
            m_stopped =
                !progress({false, i, fileName(scans.at(i)), false, source.error(), ++done, total});
            if (m_stopped) return {};
            continue;
        }
        const int count = (*source)->pageCount();
        total += count - 1;
        for (int j = 0; j < count; ++j) {
            // The pixels are dropped at the end of the step; what stays is the code and its place.
            // An OpenCV or out-of-memory exception becomes this page's failure and the loop goes
            // on.
            Result<LocatedPage> page = guardedPageStep<LocatedPage>([&]() -> Result<LocatedPage> {
                const Result<cv::Mat> grey = (*source)->page(j);
                if (!grey.ok()) return grey.asFailure();
                return locatePage(*grey, m_book->known());
            });
            const Result<wire::PageCode> code =
                page.ok() ? Result<wire::PageCode>(page->code) : page.asFailure();
            Step step{false,
                      i,
                      Slicer::ScanPage{scans.at(i), j, count}.name(),
                      code.ok(),
                      code.ok() ? QString() : code.error(),
                      ++done,
                      total};
            if (code.ok()) {
                const Result<LayoutBook::Layout> layout = m_book->layout(code->uid, code->revision);
                step.ok = layout.ok();
                step.text = layout.ok() ? QStringLiteral("模板“%1”版本 %2 第 %3 / %4 页")
                                              .arg((*layout)->title, code->revision)
                                              .arg(code->page)
                                              .arg(code->pageCount)
                                        : layout.error();
            }
            // Stored even when no layout was found, so that positions keep matching page numbers.
            // page is moved from here on; code above is a copy.
            passes[i].pages.push_back(std::move(page));
            m_stopped = !progress(step);
            if (m_stopped) return {};
        }
    }

    // The templates met, each with the first of its layouts; one that no layout is given for
    // needs no folder.
    QList<templatefolders::Met> met;
    QHash<QString, LayoutBook::Layout> firstLayout;
    for (const Pass& pass : passes) {
        for (const Result<LocatedPage>& page : pass.pages) {
            // The first page whose layout can be had settles the template's title and folder; a
            // page without one leaves its uid open for a later page.
            if (!page.ok() || firstLayout.contains(page->code.uid)) continue;
            const wire::PageCode& code = page->code;
            const Result<LayoutBook::Layout> layout = m_book->layout(code.uid, code.revision);
            if (!layout.ok()) continue;
            firstLayout.insert(code.uid, *layout);
            met.append({code.uid, (*layout)->title});
        }
    }
    const QHash<QString, QString> folders = templatefolders::plan(m_outDir, met);
    QHash<QString, std::shared_ptr<Slicer>> slicers;
    QHash<QString, Failure> refused;
    for (const templatefolders::Met& m : met) {
        auto slicer = std::make_shared<Slicer>(m_book, firstLayout.value(m.uid),
                                               folders.value(m.uid), m_force);
        if (const Result<void> opened = slicer->open(); !opened.ok()) {
            // The other templates go on; this reason is repeated for each page that belongs here.
            refused.insert(m.uid, opened.asFailure());
            continue;
        }
        slicers.insert(m.uid, slicer);
        m_slicers.append(slicer);
    }
    // With no folder open there is nothing to cut into, so the run fails with the first reason.
    // When met is empty it goes on, and the second pass tells why each page was left out.
    if (!met.isEmpty() && m_slicers.isEmpty()) return refused.value(met.first().uid);

    // Second pass: each page cut into its template's folder.
    const bool several = met.size() > 1;
    // Progress counts afresh for this pass, now with the exact total: one step for an unreadable
    // scan, else one per page, so 3 pages, an unreadable file and 2 pages make 6.
    done = total = 0;
    for (const Pass& pass : passes) total += pass.unreadable ? 1 : int(pass.pages.size());
    for (int i = 0; i < scans.size() && !m_stopped; ++i) {
        const Pass& pass = passes[i];
        bool failed = false;
        const auto tell = [&](const QString& name, const Result<QString>& text) {
            failed = failed || !text.ok();
            m_stopped = !progress(
                {true, i, name, text.ok(), text.ok() ? *text : text.error(), ++done, total});
        };
        if (pass.unreadable) {
            tell(fileName(scans.at(i)), *pass.unreadable);
            // Counted here because continue skips the sum at the end of the loop.
            ++m_failedScans;
            continue;
        }
        // Opened again only when a page of it is to be cut.
        std::optional<Result<std::unique_ptr<ScanSource>>> source;
        const int count = int(pass.pages.size());
        for (int j = 0; j < count && !m_stopped; ++j) {
            const Slicer::ScanPage where{scans.at(i), j, count};
            const Result<LocatedPage>& page = pass.pages[j];
            const Result<QString> text = [&]() -> Result<QString> {
                if (!page.ok()) return page.asFailure();
                const wire::PageCode& code = page->code;
                const Result<LayoutBook::Layout> layout = m_book->layout(code.uid, code.revision);
                if (!layout.ok()) return layout.asFailure();
                if (refused.contains(code.uid)) return refused.value(code.uid);
                // A uid with a layout was put in met and then in slicers or refused, so past the
                // checks above it is found here. This rests on the book answering as it did during
                // planning.
                Slicer& slicer = *slicers.value(code.uid);
                // A failed opening is kept too, and later pages of the scan give the same reason
                // without another try.
                if (!source) source = ScanSource::open(scans.at(i));
                if (!source->ok()) return source->asFailure();
                const Result<Slicer::PageCut> cut =
                    guardedPageStep<Slicer::PageCut>([&]() -> Result<Slicer::PageCut> {
                        // Decoded anew, as the first pass kept the place and not the pixels.
                        // Should the file have lost pages since, page refuses the index.
                        const Result<cv::Mat> grey = (**source)->page(j);
                        if (!grey.ok()) return grey.asFailure();
                        return slicer.cutPage(*grey, where, *page);
                    });
                const QString named =
                    several ? QStringLiteral("“%1”：").arg(slicer.title()) : QString();
                if (!cut.ok()) return Failure{named + cut.error()};
                return named + cut->message;
            }();
            tell(where.name(), text);
        }
        m_failedScans += failed;
    }
    return {};
}

QStringList SliceRun::folders() const {
    QStringList out;
    for (const std::shared_ptr<Slicer>& slicer : m_slicers) out.append(slicer->outDir());
    return out;
}

QString SliceRun::summary(bool brief) const {
    if (m_slicers.isEmpty())
        return QStringLiteral("没有切成任何一页：没有一页既读得出页码，又取得到它的布局。\n");
    if (m_slicers.size() == 1) return m_slicers.first()->summary(brief);
    QString text =
        QStringLiteral("这些扫描件属于 %1 个模板，各自切入一个文件夹。\n").arg(m_slicers.size());
    for (const std::shared_ptr<Slicer>& slicer : m_slicers)
        text += QStringLiteral("\n【%1】\n").arg(slicer->outDir()) + slicer->summary(brief);
    return text;
}

// Goes on after a failure so that the other folders still get their summary; the first failure is
// the one returned.
Result<void> SliceRun::saveSummaries() const {
    Result<void> all;
    for (const std::shared_ptr<Slicer>& slicer : m_slicers)
        if (const Result<void> saved = slicer->saveSummary(); !saved.ok() && all.ok()) all = saved;
    return all;
}
