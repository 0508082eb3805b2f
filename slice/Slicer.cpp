/*
 * Turns scanned pages into one PNG per cell and keeps a record of every page cut, from which both
 * the manifest and the summary are made. open() has to succeed first: it takes the folder and
 * loads the earlier manifest into the page map. A scan then goes page by page through cutPage,
 * which settles the page's code, layout and fit, and cutFound, which refuses repeats, places the
 * cells, writes the files, adds the record and saves the manifest. The first page recorded in a
 * new folder fixes its head revision, on which the later file names and messages depend.
 */
#include "Slicer.h"

#include "CellCutter.h"
#include "CellPlacer.h"
#include "OutputFolder.h"
#include "PageFinder.h"
#include "PageGuard.h"
#include "ScanSource.h"

#include <QFileInfo>
#include <QSet>

#include <opencv2/imgcodecs.hpp>

#include <algorithm>

#include <cmath>
#include <new>

namespace {

// How the sheet lay in the scan, when not upright.
QString lieText(int quarterTurnsClockwise) {
    // An upright page, 0 turns, takes the default branch and gives an empty string, so the page
    // message simply ends without this remark.
    switch (quarterTurnsClockwise) {
        case 1:
            return QStringLiteral("，页面顺时针转了 90°");
        case 2:
            return QStringLiteral("，页面倒置");
        case 3:
            return QStringLiteral("，页面逆时针转了 90°");
        default:
            return {};
    }
}

// Gives a string rather than a single QChar because a code point above U+FFFF takes two UTF-16
// units.
QString characterText(char32_t c) {
    return QString::fromUcs4(&c, 1);
}

// A manifest of a million cells is some 300 MB.
constexpr qint64 kMaxManifestBytes = 1ll << 30;

// A scan as a message names it: the file, and its page where it has several.
QString scanName(const QString& scan, int scanPage) {
    // scanPage counts from 1; 0 stands for a scan of one page, which is named by its file alone.
    const QString file = QFileInfo(scan).fileName();
    return scanPage > 0 ? QStringLiteral("%1 第 %2 页").arg(file).arg(scanPage) : file;
}

// A page of the folder as messages name it: by its revision too, unless it is the head's.
QString pageName(const QString& revision, int page, const QString& head) {
    // A caller can leave the revision out for any page by passing the page's own revision as head,
    // as summary() does when the folder holds just one.
    return revision == head ? QStringLiteral("第 %1 页").arg(page)
                            : QStringLiteral("版本 %1 第 %2 页").arg(revision).arg(page);
}

}  // namespace

// The initializers run in the order the members are declared, so m_book is already set when
// m_template asks it for a layout. When templateLayout is null the book must have a layout at
// hand, since uid() and title() read through m_template.
Slicer::Slicer(std::shared_ptr<LayoutBook> book, LayoutBook::Layout templateLayout, QString outDir,
               bool force)
    : m_book(std::move(book)),
      m_template(templateLayout ? std::move(templateLayout) : m_book->known().value(0)),
      m_outDir(std::move(outDir)),
      m_force(force) {}

// Passes a null template layout, so the delegated constructor takes the first one the new book
// knows.
Slicer::Slicer(SliceLayout layout, QString outDir, bool force)
    : Slicer(std::make_shared<FixedLayoutBook>(std::move(layout)), nullptr, std::move(outDir),
             force) {}

// Once there is a head its title wins, so messages keep one title even when pages of a revision
// titled otherwise are added.
QString Slicer::title() const {
    return m_head ? m_head->title : m_template->title;
}

// Falls back to the template layout so that summary() has a revision to report on before any page
// is cut.
QString Slicer::headRevision() const {
    return m_head ? m_head->revision : m_template->revision;
}

QString Slicer::manifestPath() const {
    return m_outDir + QStringLiteral("/manifest.json");
}

// Defined here, where OutputFolder is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
Slicer::~Slicer() = default;

QString Slicer::ScanPage::name() const {
    return scanName(scan, count > 1 ? index + 1 : 0);
}

// The folder is stored before the manifest is read because readManifest() reads through it.
Result<void> Slicer::open() {
    Result<std::unique_ptr<OutputFolder>> folder = OutputFolder::open(m_outDir);
    if (!folder.ok()) return folder.asFailure();
    m_folder = std::move(folder).value();
    // A refused run leaves the folder to the next.
    const Result<void> read = readManifest();
    // Dropping the folder also makes cutPage() and saveSummary() fail with a message, since both
    // test m_folder first.
    if (!read.ok()) m_folder.reset();
    return read;
}

// Everything is gathered in local variables and moved into the members at the very end. Each early
// return therefore leaves head, layouts and pages empty, and a success returned early means the
// folder is treated as new.
Result<void> Slicer::readManifest() {
    const Result<std::optional<QByteArray>> text =
        m_folder->read(QStringLiteral("manifest.json"), kMaxManifestBytes);
    if (!text.ok()) return text.asFailure();
    // A folder without a manifest is a success, unlike one whose manifest could not be read, which
    // failed on the line before.
    if (!*text) return {};
    const Result<manifest::Manifest> earlier = manifest::read(**text, manifestPath());
    if (!earlier.ok()) {
        if (m_force) return {};  // an earlier run's pages are then simply replaced
        return Failure{earlier.error() + QStringLiteral("；请换一个文件夹，或加 --force 重新切")};
    }
    const manifest::Head& head = earlier->head;
    // Only the template's uid is compared, so a folder begun with another revision of the same
    // template is accepted.
    if (head.uid != m_template->uid) {
        // With force the other template's pages are not loaded, so the next manifest saved lists
        // just the pages cut from here on.
        if (m_force) return {};
        return Failure{QStringLiteral("输出文件夹里已有另一个模板（%1）的切字结果；"
                                      "请换一个文件夹，或加 --force 覆盖")
                           .arg(head.uid.isEmpty() ? QStringLiteral("未知")
                                : head.title.isEmpty()
                                    ? head.uid
                                    : QStringLiteral("“%1”，%2").arg(head.title, head.uid))};
    }
    // The layouts of the revisions the folder holds, for the summary; a page beyond its
    // layout's count is dropped.
    QHash<QString, LayoutBook::Layout> layouts;
    // A failed lookup is stored as null too, and contains() tells that from a revision not asked
    // for yet, so the book is asked once per revision.
    const auto layoutOf = [&](const QString& revision) {
        if (!layouts.contains(revision)) {
            const Result<LayoutBook::Layout> l = m_book->layout(head.uid, revision);
            layouts.insert(revision, l.ok() ? *l : nullptr);
        }
        return layouts.value(revision);
    };
    // Asked for even if no page of the head revision is listed, because the summary reports on the
    // head in any case.
    layoutOf(head.revision);
    QMap<PageKey, PageRecord> pages;
    // Pages go in before cells, as the cells below are attached to a page already there. A page
    // whose layout cannot be had is kept, for there is no count to check it against; with a layout
    // of 3 pages, page 4 is dropped.
    for (const manifest::Page& p : earlier->pages) {
        const LayoutBook::Layout layout = layoutOf(p.revision);
        if (!layout || p.page <= layout->pageCount) pages[{p.revision, p.page}].info = p;
    }
    for (const manifest::Cell& c : earlier->cells) {
        // find() rather than operator[], so that a cell of a dropped page is dropped with it
        // instead of creating an empty page record.
        const auto page = pages.find({c.revision, c.page});
        if (page != pages.end()) addCell(*page, c);
    }
    m_head = head;
    m_layouts = std::move(layouts);
    m_pages = std::move(pages);
    return {};
}

// Failing to open the scan is the one failure returned here; what goes wrong with a single page is
// handed to onPage, and the loop goes on as long as onPage returns true.
Result<int> Slicer::sliceScan(const QString& path, const PageReport& onPage) {
    Result<std::unique_ptr<ScanSource>> source = ScanSource::open(path);
    if (!source.ok()) return source.asFailure();
    ScanPage where{path, 0, (*source)->pageCount()};
    for (; where.index < where.count; ++where.index) {
        // Reading the page is inside the guard as well as cutting it, so a page that cannot be
        // read is reported like one that was refused. cutPage() has a guard of its own because it
        // can also be called directly.
        const Result<PageCut> cut = guardedPageStep<PageCut>([&]() -> Result<PageCut> {
            const Result<cv::Mat> grey = (*source)->page(where.index);
            if (!grey.ok()) return grey.asFailure();
            return cutPage(*grey, where);
        });
        if (!onPage(where, cut)) break;
    }
    // The number of pages in the scan, even when onPage stopped the loop before the last one.
    return where.count;
}

// The callback overwrites the answer after each page and returns false on a refusal, so what is
// left is either the first refusal or the last page's cut.
Result<Slicer::PageCut> Slicer::sliceScan(const QString& path) {
    std::optional<Result<PageCut>> answer;
    const Result<int> pages =
        sliceScan(path, [&answer](const ScanPage& where, const Result<PageCut>& cut) {
            if (!cut.ok() && where.count > 1)
                answer = Failure{where.name() + QStringLiteral("：") + cut.error()};
            else
                answer = cut;
            return cut.ok();
        });
    if (!pages.ok()) return pages.asFailure();
    // Filled by the callback, so this relies on an opened scan having at least one page.
    return *answer;
}

Result<Slicer::PageCut> Slicer::cutPage(const cv::Mat& grey, const ScanPage& where,
                                        const std::optional<LocatedPage>& earlier) {
    // Without the folder there is nowhere to check for or write files, so open() must have
    // succeeded before.
    if (!m_folder) return Failure{QStringLiteral("输出文件夹还没有打开")};
    return guardedPageStep<PageCut>([&]() -> Result<PageCut> {
        // The page's code, and where it lies when a layout at hand found it: as found before,
        // or found now.
        std::optional<LocatedPage> located = earlier;
        // An earlier finding spares searching the page again; it must come from this same image,
        // since its fit is used to place the cells.
        if (!located) {
            Result<LocatedPage> now = locatePage(grey, m_book->known());
            if (!now.ok()) return now.asFailure();
            located = std::move(now).value();
        }
        const wire::PageCode& code = located->code;
        // Checked before the layout is asked for, so a page of another template is refused without
        // looking up its revision.
        if (code.uid != uid()) {
            const std::optional<QString> other = m_book->titleOf(code.uid);
            return Failure{
                QStringLiteral("这一页属于另一个模板（%1），不是“%2”（%3）")
                    .arg(other ? QStringLiteral("“%1”，%2").arg(*other, code.uid) : code.uid,
                         title(), uid())};
        }
        const Result<LayoutBook::Layout> layout = m_book->layout(code.uid, code.revision);
        if (!layout.ok()) return layout.asFailure();
        std::optional<FoundPage> found;
        // The page may have been located by means of another revision's layout. Its fit is reused
        // only if it holds for the layout of the revision named; otherwise the page is searched
        // again with that layout.
        if (located->fitHolds(**layout)) {
            found = FoundPage{located->fit, code};
        } else {
            Result<FoundPage> f = findPage(grey, **layout);
            if (!f.ok()) return f.asFailure();
            // The second search reads the code anew. The code decides the layout, the cells and
            // the file names, so two different readings refuse the page rather than pick one.
            if (f->code != code)
                return Failure{
                    QStringLiteral("这一页的页码二维码两次读出的不同（%1 与 %2），没有切")
                        .arg(QString::fromUtf8(wire::pageCodeText(code)),
                             QString::fromUtf8(wire::pageCodeText(f->code)))};
            found = std::move(f).value();
        }
        // cutFound() looks up the cell range by the code's page number, so the code and the layout
        // must agree on how many pages there are.
        if (code.pageCount != (*layout)->pageCount)
            return Failure{QStringLiteral("页码二维码说模板有 %1 页，版本 %2 的布局却有 %3 页；"
                                          "没有切")
                               .arg(code.pageCount)
                               .arg(code.revision)
                               .arg((*layout)->pageCount)};
        return cutFound(grey, where, *layout, *found);
    });
}

// The order matters: repeats, existing files and placement are all checked before the first write,
// so a page refused for any of these leaves the folder untouched. The record joins the page map
// after all its cells are written.
Result<Slicer::PageCut> Slicer::cutFound(const cv::Mat& grey, const ScanPage& where,
                                         const LayoutBook::Layout& layoutPtr,
                                         const FoundPage& found) {
    PageCut out;
    const auto fail = [](const QString& why) { return Failure{why}; };
    const SliceLayout& layout = *layoutPtr;
    const PageFit& fit = found.fit;
    const wire::PageCode* const code = &found.code;
    const QString& revision = layout.revision;
    // A new folder's head is the revision of its first page.
    const QString head = m_head ? m_head->revision : revision;
    // The revision is part of the key, so page 2 of two revisions counts as two pages, not as one
    // scanned twice.
    const PageKey key{revision, code->page};
    out.page = code->page;
    out.revision = revision;
    const QString named = pageName(revision, code->page, head);
    // A page scanned again is named with both scans: skipped, or with force kept instead.
    const QString thisScan = where.name();
    QString replaced;
    if (const auto earlier = m_pages.constFind(key); earlier != m_pages.cend()) {
        const manifest::Page& before = earlier->info;
        if (!m_force)
            return fail(
                QStringLiteral("%1已经切过（%2），%3 跳过；要重新切请加 --force")
                    .arg(named,
                         before.scan + (before.scanPage > 0
                                            ? QStringLiteral(" 第 %1 页").arg(before.scanPage)
                                            : QString()),
                         thisScan));
        // Worded now, while the earlier record is still there; the insert further down replaces
        // it.
        replaced = QStringLiteral("；%1：保留 %2（替换 %3）")
                       .arg(named, thisScan, scanName(before.scan, before.scanPage));
    }

    // The offsets give a half-open range. With offsets 0, 40, 75, page 2 has the cells 40 to 74,
    // which is 35 of them, so the list needs one entry more than there are pages.
    const int first = layout.firstCellOfPage.at(code->page - 1);
    const int end = layout.firstCellOfPage.at(code->page);
    // Used for both the check and the write, so the names tested are exactly the names written.
    const auto fileOf = [&](const SliceLayout::Cell& cell) {
        return manifest::cellFileName(cell.character, cell.repeat, revision, head);
    };
    // Earlier files of this page stay untouched unless asked: check them all before writing.
    if (!m_force) {
        // The page map alone is not enough here: a run interrupted in the middle of a page leaves
        // cell files that no manifest lists. One such file refuses the whole page.
        for (int i = first; i < end; ++i) {
            const QString file = fileOf(layout.cells.at(i));
            if (m_folder->exists(file))
                return fail(QStringLiteral("输出文件已存在：%1；要覆盖请加 --force")
                                .arg(m_folder->filePath(file)));
        }
    }

    // Every cell placed by its own frame before any is written.
    const Result<PagePlacement> placed = placeCells(grey, layout, code->page, fit);
    // Nothing has been written yet, so a page whose cells cannot all be placed leaves no files
    // behind.
    if (!placed.ok()) return placed.asFailure();

    // Made absolute so that the manifest's entry does not depend on the directory the run was
    // started from.
    const QString scan = QFileInfo(where.scan).absoluteFilePath();
    const int scanPage = where.count > 1 ? where.index + 1 : 0;
    PageRecord record;
    for (int i = first; i < end; ++i) {
        const SliceLayout::Cell& cell = layout.cells.at(i);
        // The placement holds this page's cells alone, counted from 0, while i counts through the
        // whole layout; with first at 40, cell 42 has placement 2.
        const CellFit& cellFit = placed->cells.at(i - first);
        const CutCell cut = cutCell(grey, layout, cell, cellFit);
        const QString name = fileOf(cell);
        std::vector<uchar> png;
        // Compression level 1 favours speed over file size.
        cv::imencode(".png", cut.image, png, {cv::IMWRITE_PNG_COMPRESSION, 1});
        // Not synced: a page writes dozens of them, and the manifest, written last and synced,
        // is what records them.
        const Result<void> written = m_folder->write(
            name,
            [&png](QIODevice& out) {
                const qint64 size = qint64(png.size());
                return out.write(reinterpret_cast<const char*>(png.data()), size) == size;
            },
            false);
        // Cells already written stay on disk, but the record is local and is discarded, so the
        // page does not count as cut.
        if (!written.ok()) return written.asFailure();
        manifest::Cell entry;
        entry.character = cell.character;
        entry.repeat = cell.repeat;
        entry.page = code->page;
        entry.scan = scan;
        entry.file = name;
        entry.residualMm = cellFit.residualMm;
        entry.blank = cut.blank;
        entry.doubtful = cut.doubtful;
        entry.clipped = cut.clipped;
        entry.inkMm2 = cut.inkMm2;
        entry.inner = cut.inner;
        entry.scanPage = scanPage;
        entry.revision = revision;
        for (int k = 0; k < 4; ++k) entry.corners[k] = QPointF(cut.corners[k].x, cut.corners[k].y);
        addCell(record, entry);
        ++out.cells;
        // The flags are bools and add 0 or 1; one cell can raise several of these counts.
        out.blanks += cut.blank;
        out.doubtful += cut.doubtful;
        out.clipped += cut.clipped;
    }
    const bool turned = fit.upsideDown();
    record.info = manifest::Page{code->page, scan,     placed->residualMm, turned,
                                 scanPage,   revision, cellGuides(layout)};
    // Replaces the earlier record of the same page when force let it be cut again.
    m_pages.insert(key, std::move(record));
    // Set after the cells are written, so a page that fails before this does not fix the head, and
    // before saving, because saveManifest() reads through m_head.
    if (!m_head) m_head = manifest::Head{layout.uid, layout.title, revision, layout.pageCount};
    m_layouts.insert(revision, layoutPtr);
    m_changed = true;
    // The manifest is saved after each page, so an interruption costs at most the page in hand.
    if (const Result<void> saved = saveManifest(); !saved.ok()) return saved.asFailure();
    QString notes;
    if (out.doubtful) notes += QStringLiteral("，需查看 %1 格").arg(out.doubtful);
    if (out.clipped) notes += QStringLiteral("，写出外框 %1 格").arg(out.clipped);
    out.message = (revision == head ? QString() : QStringLiteral("版本 %1 ").arg(revision)) +
                  QStringLiteral("第 %1 / %2 页，%3 格，其中空白 %4 格%5，残差 %6 mm%7")
                      .arg(code->page)
                      .arg(layout.pageCount)
                      .arg(out.cells)
                      .arg(out.blanks)
                      .arg(notes)
                      .arg(placed->residualMm, 0, 'f', 2)
                      .arg(lieText(fit.quarterTurns())) +
                  replaced;
    return out;
}

// Serves both cells loaded from the manifest and cells just cut. The separator goes before every
// cell but the first, so three cells have two separators and no comma is left at the end.
void Slicer::addCell(PageRecord& page, const manifest::Cell& cell) {
    page.cells.append({cell.character, cell.repeat, cell.blank, cell.doubtful, cell.clipped});
    if (!page.cellJson.isEmpty()) page.cellJson.append(",\n");
    page.cellJson.append(manifest::cellText(cell));
}

// Two passes over the map, whose own order is by revision text and then page. With head B and the
// pages A1, A2, B1 in the map, the result is B1, A1, A2. The pointers lead into m_pages and hold
// only until it changes.
QList<const Slicer::PageRecord*> Slicer::pagesInOrder() const {
    const QString head = headRevision();
    QList<const PageRecord*> pages;
    for (const bool ofHead : {true, false})
        for (const PageRecord& page : m_pages)
            if ((page.info.revision == head) == ofHead) pages.append(&page);
    return pages;
}

// Writes the whole manifest anew each time, but the cells are already text in their records, so
// they need no formatting again.
Result<void> Slicer::saveManifest() const {
    QList<manifest::Page> pages;
    QList<QByteArray> cells;
    for (const PageRecord* page : pagesInOrder()) {
        pages.append(page->info);
        cells.append(page->cellJson);
    }
    // The last argument asks for a synced write, unlike that of the cell files.
    return m_folder->write(
        QStringLiteral("manifest.json"),
        [&](QIODevice& out) { return manifest::write(out, *m_head, pages, cells); }, true);
}

QString Slicer::summary(bool brief) const {
    const QString head = headRevision();
    // The revisions of the folder, the head first, with their layouts where at hand.
    QStringList revisions{head};
    for (auto page = m_pages.cbegin(); page != m_pages.cend(); ++page)
        if (!revisions.contains(page.key().first)) revisions.append(page.key().first);
    const bool several = revisions.size() > 1;
    // A null or absent entry still gets the template layout if the revision matches, which also
    // covers a folder with no pages yet.
    const auto layoutOf = [this](const QString& revision) -> const SliceLayout* {
        if (const LayoutBook::Layout l = m_layouts.value(revision)) return l.get();
        return revision == m_template->revision ? m_template.get() : nullptr;
    };

    // Each revision asks for every character of its table so many times; the pages of several
    // revisions make up one set, which needs each character as often as the most demanding.
    struct Tally {
        int expected = 0, cut = 0, written = 0;
        QStringList blanks, doubtful, clipped;
    };
    QList<char32_t> order;
    QHash<char32_t, Tally> tallies;
    // Notes each character when first met, because the hash keeps no order and the report follows
    // this list. The reference should be used before the next call, as an insert may move the
    // entries.
    const auto tallyOf = [&](char32_t c) -> Tally& {
        auto t = tallies.find(c);
        if (t == tallies.end()) {
            order.append(c);
            t = tallies.insert(c, {});
        }
        return *t;
    };
    // Expected is the largest demand of any one revision, not their sum: if one asks for a
    // character 2 times and another 3 times, 3 are expected. Calling tallyOf() for every cell puts
    // the characters in layout order.
    for (const QString& revision : revisions) {
        const SliceLayout* l = layoutOf(revision);
        if (!l) continue;
        QHash<char32_t, int> asked;
        for (const SliceLayout::Cell& cell : l->cells) {
            tallyOf(cell.character);
            ++asked[cell.character];
        }
        for (auto it = asked.cbegin(); it != asked.cend(); ++it)
            tallies[it.key()].expected = std::max(tallies[it.key()].expected, it.value());
    }
    for (const PageRecord* page : pagesInOrder()) {
        const QString& revision = page->info.revision;
        for (const CellRecord& c : page->cells) {
            // A character known just from pages without a layout keeps an expected count of 0, so
            // it is listed but not asked to be rewritten.
            Tally& t = tallyOf(c.character);
            ++t.cut;
            const QString where =
                QStringLiteral("第 %1 遍（%2）")
                    .arg(c.repeat)
                    .arg(pageName(revision, page->info.page, several ? head : revision));
            // Written counts cells neither blank nor clipped; a doubtful one still counts. Of
            // three cells, one blank, one clipped and one doubtful, written is 1.
            if (c.blank)
                t.blanks.append(where);
            else if (!c.clipped)
                ++t.written;
            if (c.doubtful) t.doubtful.append(where);
            if (c.clipped) t.clipped.append(where);
        }
    }

    const QString comma = QStringLiteral("、");
    // Per revision: pages cut of how many, and those not scanned yet.
    const auto pagesText = [&](const QString& revision) {
        const SliceLayout* l = layoutOf(revision);
        int cut = 0;
        QStringList missing;
        for (auto page = m_pages.cbegin(); page != m_pages.cend(); ++page)
            cut += page.key().first == revision;
        // Without the layout the number of pages is unknown, so neither a total nor the missing
        // pages can be given.
        if (!l) return QStringLiteral("已切 %1 页（取不到这个版本的布局，无法核对）\n").arg(cut);
        // For a layout of 4 pages with 1 and 3 cut, the text says 2 / 4 and lists 2 and 4 as
        // missing.
        for (int p = 1; p <= l->pageCount; ++p)
            if (!m_pages.contains({revision, p})) missing.append(QString::number(p));
        QString text = QStringLiteral("已切 %1 / %2 页\n").arg(cut).arg(l->pageCount);
        if (!missing.isEmpty())
            text += QStringLiteral("尚未扫描的页：%1\n").arg(missing.join(comma));
        return text;
    };
    QString text;
    if (!several) {
        text = QStringLiteral("切字汇总：“%1”（%2，版本 %3），").arg(title(), uid(), head) +
               pagesText(head);
    } else {
        text = QStringLiteral("切字汇总：“%1”（%2），%3 个版本的页面\n")
                   .arg(title(), uid())
                   .arg(revisions.size());
        // The replacement joins the missing pages to the count, so each revision takes a single
        // line.
        for (const QString& revision : revisions)
            text += QStringLiteral("版本 %1%2：")
                        .arg(revision,
                             revision == head ? QStringLiteral("（最先切入的版本）") : QString()) +
                    pagesText(revision).replace(QStringLiteral("\n尚未"), QStringLiteral("；尚未"));
    }
    QStringList rewrite, look;
    bool lost = false;
    for (char32_t c : order) {
        const Tally& t = tallies.value(c);
        // Remembers that some cell was lost even if other pages make up for it, which decides
        // between the two closing sentences used when nothing needs rewriting.
        lost = lost || !t.blanks.isEmpty() || !t.clipped.isEmpty();
        const QString name = codePointName(c) + u' ' + characterText(c);
        // A stroke cut off at the frame is as lost as a blank one; a character written often
        // enough on the pages of another revision needs nothing more.
        if ((!t.blanks.isEmpty() || !t.clipped.isEmpty()) && t.written < t.expected)
            rewrite.append(name);
        if (!t.doubtful.isEmpty()) look.append(name + u'：' + t.doubtful.join(comma));
        // Brief leaves out just the line per character; the rewrite and look lists are filled
        // above this point because both forms end with them.
        if (brief) continue;
        text += QStringLiteral("%1：已写 %2 / %3").arg(name).arg(t.written).arg(t.expected);
        // With 5 expected, 3 cut and one of those blank, the line gives 2 / 5 written, 2 not
        // scanned and the one blank.
        if (t.cut < t.expected) text += QStringLiteral("，未扫描 %1").arg(t.expected - t.cut);
        if (!t.blanks.isEmpty()) text += QStringLiteral("，空白：%1").arg(t.blanks.join(comma));
        if (!t.clipped.isEmpty())
            text += QStringLiteral("，写出外框：%1").arg(t.clipped.join(comma));
        if (!t.doubtful.isEmpty())
            text += QStringLiteral("，需查看：%1").arg(t.doubtful.join(comma));
        text += u'\n';
    }
    // Suppose 2 are expected, one revision gives a blank and a written cell, and another gives two
    // written. Then 3 are written, nothing needs rewriting, and the middle sentence is used. Cells
    // merely not scanned do not put a character on the rewrite list.
    text += !rewrite.isEmpty() ? QStringLiteral("需要重写的字：%1 个（%2）\n")
                                     .arg(rewrite.size())
                                     .arg(rewrite.join(comma))
            : lost
                ? QStringLiteral("没有需要重写的字：空白或写出外框的格子已由其他版本的页补足。\n")
                : QStringLiteral("没有空白或写出外框的格子。\n");
    if (!look.isEmpty())
        text += QStringLiteral(
                    "需要查看的格子（可能是污迹或笔画越界，也可能只是一点）：%1 个字（%2）\n")
                    .arg(look.size())
                    .arg(look.join(QStringLiteral("；")));
    return text;
}

Result<void> Slicer::saveSummary() const {
    const QString name = QStringLiteral("summary.txt");
    if (!m_folder) return Failure{QStringLiteral("无法写入 %1/%2").arg(m_outDir, name)};
    // An existing summary is left alone when no page was cut; a missing one is written even then.
    if (!m_changed && m_folder->exists(name)) return {};
    // The full form, whatever form the caller shows elsewhere.
    const QByteArray text = summary().toUtf8();
    return m_folder->write(
        name, [&text](QIODevice& out) { return out.write(text) == text.size(); }, true);
}
