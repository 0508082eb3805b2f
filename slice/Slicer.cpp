#include "Slicer.h"

#include "CellCutter.h"
#include "CellPlacer.h"
#include "OutputFolder.h"
#include "PageFinder.h"
#include "ScanSource.h"

#include <QFileInfo>

#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <new>

namespace {

// How the sheet lay in the scan, when not upright.
QString lieText(int quarterTurnsClockwise) {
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

QString characterText(char32_t c) {
    return QString::fromUcs4(&c, 1);
}

QString cellFileName(const SliceLayout::Cell& cell) {
    const QString name = codePointName(cell.character);
    return QStringLiteral("%1/%1_%2.png").arg(name).arg(cell.repeat);
}

// A manifest of a million cells is some 300 MB.
constexpr qint64 kMaxManifestBytes = 1ll << 30;

// A scan as a message names it: the file, and its page where it has several.
QString scanName(const QString& scan, int scanPage) {
    const QString file = QFileInfo(scan).fileName();
    return scanPage > 0 ? QStringLiteral("%1 第 %2 页").arg(file).arg(scanPage) : file;
}

}  // namespace

Slicer::Slicer(SliceLayout layout, QString outDir, bool force)
    : m_layout(std::move(layout)), m_outDir(std::move(outDir)), m_force(force) {}

QString Slicer::manifestPath() const {
    return m_outDir + QStringLiteral("/manifest.json");
}

Slicer::~Slicer() = default;

QString Slicer::ScanPage::name() const {
    return scanName(scan, count > 1 ? index + 1 : 0);
}

Result<void> Slicer::open() {
    Result<std::unique_ptr<OutputFolder>> folder = OutputFolder::open(m_outDir);
    if (!folder.ok()) return folder.asFailure();
    m_folder = std::move(folder).value();
    // A refused run leaves the folder to the next.
    const Result<void> read = readManifest();
    if (!read.ok()) m_folder.reset();
    return read;
}

Result<void> Slicer::readManifest() {
    const Result<std::optional<QByteArray>> text =
        m_folder->read(QStringLiteral("manifest.json"), kMaxManifestBytes);
    if (!text.ok()) return text.asFailure();
    if (!*text) return {};
    const Result<manifest::Manifest> earlier = manifest::read(**text, manifestPath());
    if (!earlier.ok()) {
        if (m_force) return {};  // an earlier run's pages are then simply replaced
        return Failure{earlier.error() + QStringLiteral("；请换一个文件夹，或加 --force 重新切")};
    }
    const manifest::Head& head = earlier->head;
    if (head.uid != m_layout.uid || head.revision != m_layout.revision) {
        if (m_force) return {};
        return Failure{
            QStringLiteral("输出文件夹里已有另一个模板（%1，版本 %2）的切字结果；"
                           "请换一个文件夹，或加 --force 覆盖")
                .arg(head.uid.isEmpty() ? QStringLiteral("未知") : head.uid, head.revision)};
    }
    QMap<int, PageRecord> pages;
    for (const manifest::Page& p : earlier->pages)
        if (p.page <= m_layout.pageCount) pages[p.page].info = p;
    for (const manifest::Cell& c : earlier->cells) {
        const auto page = pages.find(c.page);
        if (page != pages.end()) addCell(*page, c);
    }
    m_pages = std::move(pages);
    return {};
}

Result<int> Slicer::sliceScan(const QString& path, const PageReport& onPage) {
    Result<std::unique_ptr<ScanSource>> source = ScanSource::open(path);
    if (!source.ok()) return source.asFailure();
    ScanPage where{path, 0, (*source)->pageCount()};
    for (; where.index < where.count; ++where.index)
        if (!onPage(where, cutPage(**source, where))) break;
    return where.count;
}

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
    return *answer;
}

Result<Slicer::PageCut> Slicer::cutPage(ScanSource& source, const ScanPage& where) {
    if (!m_folder) return Failure{QStringLiteral("输出文件夹还没有打开")};
    // A decoder or a warp that throws refuses this page only.
    try {
        const Result<cv::Mat> grey = source.page(where.index);
        if (!grey.ok()) return grey.asFailure();
        return cutGrey(*grey, where);
    } catch (const cv::Exception& e) {
        return Failure{QStringLiteral("处理这一页时出错（%1）").arg(QString::fromStdString(e.msg))};
    } catch (const std::bad_alloc&) {
        return Failure{QStringLiteral("内存不足，无法处理这一页")};
    }
}

Result<Slicer::PageCut> Slicer::cutGrey(const cv::Mat& grey, const ScanPage& where) {
    PageCut out;
    const auto fail = [](const QString& why) { return Failure{why}; };

    const Result<FoundPage> found = findPage(grey, m_layout);
    if (!found.ok()) return found.asFailure();
    const PageFit& fit = found->fit;
    const wire::PageCode* const code = &found->code;
    out.page = code->page;
    if (code->uid != m_layout.uid)
        return fail(QStringLiteral("这一页属于另一个模板（%1），不是“%2”（%3）")
                        .arg(code->uid, m_layout.title, m_layout.uid));
    if (code->revision != m_layout.revision || code->pageCount != m_layout.pageCount)
        return fail(QStringLiteral("这一页印自模板的另一个版本（%1），布局是版本 %2；"
                                   "请使用与打印时相同版本的 layout.json")
                        .arg(code->revision, m_layout.revision));
    // A page scanned again is named with both scans: skipped, or with force kept instead.
    const QString thisScan = where.name();
    QString replaced;
    if (const auto earlier = m_pages.constFind(code->page); earlier != m_pages.cend()) {
        const manifest::Page& before = earlier->info;
        if (!m_force)
            return fail(
                QStringLiteral("第 %1 页已经切过（%2），%3 跳过；要重新切请加 --force")
                    .arg(code->page)
                    .arg(before.scan + (before.scanPage > 0
                                            ? QStringLiteral(" 第 %1 页").arg(before.scanPage)
                                            : QString()),
                         thisScan));
        replaced = QStringLiteral("；第 %1 页：保留 %2（替换 %3）")
                       .arg(code->page)
                       .arg(thisScan, scanName(before.scan, before.scanPage));
    }

    const int first = m_layout.firstCellOfPage.at(code->page - 1);
    const int end = m_layout.firstCellOfPage.at(code->page);
    // Earlier files of this page stay untouched unless asked: check them all before writing.
    if (!m_force) {
        for (int i = first; i < end; ++i) {
            const QString file = cellFileName(m_layout.cells.at(i));
            if (m_folder->exists(file))
                return fail(QStringLiteral("输出文件已存在：%1；要覆盖请加 --force")
                                .arg(m_folder->filePath(file)));
        }
    }

    // Every cell placed by its own frame before any is written.
    const Result<PagePlacement> placed = placeCells(grey, m_layout, code->page, fit);
    if (!placed.ok()) return placed.asFailure();

    const QString scan = QFileInfo(where.scan).absoluteFilePath();
    const int scanPage = where.count > 1 ? where.index + 1 : 0;
    PageRecord record;
    for (int i = first; i < end; ++i) {
        const SliceLayout::Cell& cell = m_layout.cells.at(i);
        const CellFit& cellFit = placed->cells.at(i - first);
        const CutCell cut = cutCell(grey, m_layout, cell, cellFit);
        const QString name = cellFileName(cell);
        std::vector<uchar> png;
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
        for (int k = 0; k < 4; ++k) entry.corners[k] = QPointF(cut.corners[k].x, cut.corners[k].y);
        addCell(record, entry);
        ++out.cells;
        out.blanks += cut.blank;
        out.doubtful += cut.doubtful;
        out.clipped += cut.clipped;
    }
    const bool turned = fit.upsideDown();
    record.info = manifest::Page{code->page, scan, placed->residualMm, turned, scanPage};
    m_pages.insert(code->page, std::move(record));
    m_changed = true;
    if (const Result<void> saved = saveManifest(); !saved.ok()) return saved.asFailure();
    QString notes;
    if (out.doubtful) notes += QStringLiteral("，需查看 %1 格").arg(out.doubtful);
    if (out.clipped) notes += QStringLiteral("，写出外框 %1 格").arg(out.clipped);
    out.message = QStringLiteral("第 %1 / %2 页，%3 格，其中空白 %4 格%5，残差 %6 mm%7")
                      .arg(code->page)
                      .arg(m_layout.pageCount)
                      .arg(out.cells)
                      .arg(out.blanks)
                      .arg(notes)
                      .arg(placed->residualMm, 0, 'f', 2)
                      .arg(lieText(fit.quarterTurns())) +
                  replaced;
    return out;
}

void Slicer::addCell(PageRecord& page, const manifest::Cell& cell) {
    page.cells.append({cell.character, cell.repeat, cell.blank, cell.doubtful, cell.clipped});
    if (!page.cellJson.isEmpty()) page.cellJson.append(",\n");
    page.cellJson.append(manifest::cellText(cell));
}

Result<void> Slicer::saveManifest() const {
    QList<manifest::Page> pages;
    QList<QByteArray> cells;
    for (const PageRecord& page : m_pages) {
        pages.append(page.info);
        cells.append(page.cellJson);
    }
    const manifest::Head head{m_layout.uid, m_layout.title, m_layout.revision, m_layout.pageCount};
    return m_folder->write(
        QStringLiteral("manifest.json"),
        [&](QIODevice& out) { return manifest::write(out, head, pages, cells); }, true);
}

QString Slicer::summary(bool brief) const {
    struct Tally {
        int total = 0, cut = 0, written = 0;
        QStringList blanks, doubtful, clipped;
    };
    QList<char32_t> order;
    QHash<char32_t, Tally> tallies;
    for (const SliceLayout::Cell& cell : m_layout.cells) {
        Tally& t = tallies[cell.character];
        if (t.total++ == 0) order.append(cell.character);
    }
    for (auto page = m_pages.cbegin(); page != m_pages.cend(); ++page) {
        for (const CellRecord& c : page->cells) {
            auto t = tallies.find(c.character);
            if (t == tallies.end()) continue;
            ++t->cut;
            const QString where =
                QStringLiteral("第 %1 遍（第 %2 页）").arg(c.repeat).arg(page.key());
            if (c.blank)
                t->blanks.append(where);
            else if (!c.clipped)
                ++t->written;
            if (c.doubtful) t->doubtful.append(where);
            if (c.clipped) t->clipped.append(where);
        }
    }
    QStringList missing;
    for (int p = 1; p <= m_layout.pageCount; ++p)
        if (!m_pages.contains(p)) missing.append(QString::number(p));

    QString text = QStringLiteral("切字汇总：“%1”（%2，版本 %3），已切 %4 / %5 页\n")
                       .arg(m_layout.title, m_layout.uid, m_layout.revision)
                       .arg(m_pages.size())
                       .arg(m_layout.pageCount);
    if (!missing.isEmpty())
        text += QStringLiteral("尚未扫描的页：%1\n").arg(missing.join(QStringLiteral("、")));
    QStringList rewrite, look;
    const QString comma = QStringLiteral("、");
    for (char32_t c : order) {
        const Tally& t = tallies.value(c);
        const QString name = codePointName(c) + u' ' + characterText(c);
        // A stroke cut off at the frame is as lost as a blank one.
        if (!t.blanks.isEmpty() || !t.clipped.isEmpty()) rewrite.append(name);
        if (!t.doubtful.isEmpty()) look.append(name + u'：' + t.doubtful.join(comma));
        if (brief) continue;
        text += QStringLiteral("%1：已写 %2 / %3").arg(name).arg(t.written).arg(t.total);
        if (t.cut < t.total) text += QStringLiteral("，未扫描 %1").arg(t.total - t.cut);
        if (!t.blanks.isEmpty()) text += QStringLiteral("，空白：%1").arg(t.blanks.join(comma));
        if (!t.clipped.isEmpty())
            text += QStringLiteral("，写出外框：%1").arg(t.clipped.join(comma));
        if (!t.doubtful.isEmpty())
            text += QStringLiteral("，需查看：%1").arg(t.doubtful.join(comma));
        text += u'\n';
    }
    text += rewrite.isEmpty() ? QStringLiteral("没有空白或写出外框的格子。\n")
                              : QStringLiteral("需要重写的字：%1 个（%2）\n")
                                    .arg(rewrite.size())
                                    .arg(rewrite.join(comma));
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
    if (!m_changed && m_folder->exists(name)) return {};
    const QByteArray text = summary().toUtf8();
    return m_folder->write(
        name, [&text](QIODevice& out) { return out.write(text) == text.size(); }, true);
}
