#include "Slicer.h"

#include "CellCutter.h"
#include "CellPlacer.h"
#include "PageFinder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <cstdio>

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

Result<void> writeFile(const QString& path, const QByteArray& data) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit())
        return {};
    return Failure{QStringLiteral("无法写入 %1：%2").arg(path, file.errorString())};
}

// A cell image appears whole or not at all, but without QSaveFile's sync to disk: a page
// writes dozens of them, and the manifest, written last and synced, is what records them.
Result<void> writeCellImage(const QString& path, const std::vector<uchar>& png) {
    const QString part = path + QStringLiteral(".part");
    QFile file(part);
    const qint64 size = qint64(png.size());
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.write(reinterpret_cast<const char*>(png.data()), size) == size;
    file.close();
    if (written && file.error() == QFileDevice::NoError &&
        std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) == 0)
        return {};
    const QString why = file.errorString();
    QFile::remove(part);
    return Failure{QStringLiteral("无法写入 %1：%2").arg(path, why)};
}

Result<cv::Mat> readGrey(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure{QStringLiteral("无法打开图像：%1").arg(file.errorString())};
    const QByteArray bytes = file.readAll();
    cv::Mat grey;
    if (!bytes.isEmpty()) {
        try {
            grey = cv::imdecode(cv::Mat(1, int(bytes.size()), CV_8U, (void*)bytes.constData()),
                                cv::IMREAD_GRAYSCALE);
        } catch (const cv::Exception&) {
            grey.release();
        }
    }
    if (grey.empty())
        return Failure{QStringLiteral("无法读取图像：不是 PNG、JPEG 或 TIFF 图像，或文件已损坏")};
    return grey;
}

}  // namespace

Slicer::Slicer(SliceLayout layout, QString outDir, bool force)
    : m_layout(std::move(layout)), m_outDir(std::move(outDir)), m_force(force) {}

QString Slicer::manifestPath() const {
    return m_outDir + QStringLiteral("/manifest.json");
}

Result<void> Slicer::open() {
    if (!QDir().mkpath(m_outDir))
        return Failure{QStringLiteral("无法创建输出文件夹：%1").arg(m_outDir)};
    if (!QFile::exists(manifestPath())) return {};
    QFile file(manifestPath());
    if (!file.open(QIODevice::ReadOnly))
        return Failure{QStringLiteral("无法读取 %1：%2").arg(file.fileName(), file.errorString())};
    const Result<manifest::Manifest> earlier = manifest::read(file.readAll(), manifestPath());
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

Result<Slicer::PageCut> Slicer::sliceScan(const QString& path) {
    PageCut out;
    const auto fail = [](const QString& why) { return Failure{why}; };
    const Result<cv::Mat> read = readGrey(path);
    if (!read.ok()) return read.asFailure();
    const cv::Mat& grey = *read;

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
    if (m_pages.contains(code->page) && !m_force)
        return fail(QStringLiteral("第 %1 页已经切过（%2），跳过；要重新切请加 --force")
                        .arg(code->page)
                        .arg(m_pages.value(code->page).info.scan));

    const int first = m_layout.firstCellOfPage.at(code->page - 1);
    const int end = m_layout.firstCellOfPage.at(code->page);
    // Earlier files of this page stay untouched unless asked: check them all before writing.
    if (!m_force) {
        for (int i = first; i < end; ++i) {
            const QString file = m_outDir + u'/' + cellFileName(m_layout.cells.at(i));
            if (QFileInfo::exists(file))
                return fail(QStringLiteral("输出文件已存在：%1；要覆盖请加 --force").arg(file));
        }
    }

    // Every cell placed by its own frame before any is written.
    const Result<PagePlacement> placed = placeCells(grey, m_layout, code->page, fit);
    if (!placed.ok()) return placed.asFailure();

    const QString scan = QFileInfo(path).absoluteFilePath();
    PageRecord record;
    for (int i = first; i < end; ++i) {
        const SliceLayout::Cell& cell = m_layout.cells.at(i);
        const CellFit& cellFit = placed->cells.at(i - first);
        const CutCell cut = cutCell(grey, m_layout, cell, cellFit);
        const QString name = cellFileName(cell);
        std::vector<uchar> png;
        cv::imencode(".png", cut.image, png, {cv::IMWRITE_PNG_COMPRESSION, 1});
        if (!QDir(m_outDir).mkpath(codePointName(cell.character)))
            return fail(QStringLiteral("无法写入 %1").arg(name));
        if (const Result<void> written = writeCellImage(m_outDir + u'/' + name, png); !written.ok())
            return written.asFailure();
        manifest::Cell entry{cell.character,     cell.repeat, code->page, scan, name,
                             cellFit.residualMm, cut.blank,   cut.inkMm2, {}};
        for (int k = 0; k < 4; ++k) entry.corners[k] = QPointF(cut.corners[k].x, cut.corners[k].y);
        addCell(record, entry);
        ++out.cells;
        if (cut.blank) ++out.blanks;
    }
    const bool turned = fit.upsideDown();
    record.info = manifest::Page{code->page, scan, placed->residualMm, turned};
    m_pages.insert(code->page, std::move(record));
    if (const Result<void> saved = saveManifest(); !saved.ok()) return saved.asFailure();
    out.message = QStringLiteral("第 %1 / %2 页，%3 格，其中空白 %4 格，残差 %5 mm%6")
                      .arg(code->page)
                      .arg(m_layout.pageCount)
                      .arg(out.cells)
                      .arg(out.blanks)
                      .arg(placed->residualMm, 0, 'f', 2)
                      .arg(lieText(fit.quarterTurns()));
    return out;
}

void Slicer::addCell(PageRecord& page, const manifest::Cell& cell) {
    page.cells.append({cell.character, cell.repeat, cell.blank});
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
    return manifest::write(manifestPath(),
                           {m_layout.uid, m_layout.title, m_layout.revision, m_layout.pageCount},
                           pages, cells);
}

QString Slicer::summary(bool brief) const {
    struct Tally {
        int total = 0, cut = 0, written = 0;
        QStringList blanks;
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
            if (!c.blank)
                ++t->written;
            else
                t->blanks.append(
                    QStringLiteral("第 %1 遍（第 %2 页）").arg(c.repeat).arg(page.key()));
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
    QStringList rewrite;
    for (char32_t c : order) {
        const Tally& t = tallies.value(c);
        const QString name = codePointName(c) + u' ' + characterText(c);
        if (!t.blanks.isEmpty()) rewrite.append(name);
        if (brief) continue;
        text += QStringLiteral("%1：已写 %2 / %3").arg(name).arg(t.written).arg(t.total);
        if (t.cut < t.total) text += QStringLiteral("，未扫描 %1").arg(t.total - t.cut);
        if (!t.blanks.isEmpty())
            text += QStringLiteral("，空白：%1").arg(t.blanks.join(QStringLiteral("、")));
        text += u'\n';
    }
    text += rewrite.isEmpty() ? QStringLiteral("没有空白的格子。\n")
                              : QStringLiteral("需要重写的字：%1 个（%2）\n")
                                    .arg(rewrite.size())
                                    .arg(rewrite.join(QStringLiteral("、")));
    return text;
}

Result<void> Slicer::saveSummary() const {
    return writeFile(m_outDir + QStringLiteral("/summary.txt"), summary().toUtf8());
}
