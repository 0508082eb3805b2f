#include "Slicer.h"

#include "CellCutter.h"
#include "CodeReader.h"
#include "PageFit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <cstdio>

namespace {

// A mark this far from where the other three put it was not a mark.
constexpr double kMaxResidualMm = 1.5;

double rounded(double v, double unit = 100) {
    return std::round(v * unit) / unit;
}

QString characterText(char32_t c) {
    return QString::fromUcs4(&c, 1);
}

QString cellFileName(const SliceLayout::Cell& cell) {
    const QString name = codePointName(cell.character);
    return QStringLiteral("%1/%1_%2.png").arg(name).arg(cell.repeat);
}

bool writeFile(const QString& path, const QByteArray& data, QString* error) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit())
        return true;
    *error = QStringLiteral("无法写入 %1：%2").arg(path, file.errorString());
    return false;
}

// A cell image appears whole or not at all, but without QSaveFile's sync to disk: a page
// writes dozens of them, and the manifest, written last and synced, is what records them.
bool writeCellImage(const QString& path, const std::vector<uchar>& png, QString* error) {
    const QString part = path + QStringLiteral(".part");
    QFile file(part);
    const qint64 size = qint64(png.size());
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.write(reinterpret_cast<const char*>(png.data()), size) == size;
    file.close();
    if (written && file.error() == QFileDevice::NoError &&
        std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) == 0)
        return true;
    *error = QStringLiteral("无法写入 %1：%2").arg(path, file.errorString());
    QFile::remove(part);
    return false;
}

cv::Mat readGrey(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法打开图像：%1").arg(file.errorString());
        return {};
    }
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
        *error = QStringLiteral("无法读取图像：不是 PNG、JPEG 或 TIFF 图像，或文件已损坏");
    return grey;
}

}  // namespace

Slicer::Slicer(SliceLayout layout, QString outDir, bool force)
    : m_layout(std::move(layout)), m_outDir(std::move(outDir)), m_force(force) {}

QString Slicer::manifestPath() const {
    return m_outDir + QStringLiteral("/manifest.json");
}

bool Slicer::open(QString* error) {
    if (!QDir().mkpath(m_outDir)) {
        *error = QStringLiteral("无法创建输出文件夹：%1").arg(m_outDir);
        return false;
    }
    QFile file(manifestPath());
    if (!file.exists()) return true;
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法读取 %1：%2").arg(file.fileName(), file.errorString());
        return false;
    }
    QJsonParseError parseError{};
    const QJsonObject manifest = QJsonDocument::fromJson(file.readAll(), &parseError).object();
    if (parseError.error != QJsonParseError::NoError && !m_force) {
        *error = QStringLiteral("%1 已损坏（%2）；请换一个文件夹，或加 --force 重新切")
                     .arg(file.fileName(), parseError.errorString());
        return false;
    }
    const QString uid = manifest.value(QLatin1String("uid")).toString();
    const QString revision = manifest.value(QLatin1String("revision")).toString();
    if (uid != m_layout.uid || revision != m_layout.revision) {
        if (m_force) return true;  // an earlier run's pages are then simply replaced
        *error = QStringLiteral(
                     "输出文件夹里已有另一个模板（%1，版本 %2）的切字结果；请换一个文件夹，"
                     "或加 --force 覆盖")
                     .arg(uid.isEmpty() ? QStringLiteral("未知") : uid, revision);
        return false;
    }
    QMap<int, PageRecord> pages;
    for (const QJsonValue& v : manifest.value(QLatin1String("pages")).toArray()) {
        const int n = v.toObject().value(QLatin1String("page")).toInt();
        if (n >= 1 && n <= m_layout.pageCount) pages[n].info = v.toObject();
    }
    for (const QJsonValue& v : manifest.value(QLatin1String("cells")).toArray()) {
        const auto page = pages.find(v.toObject().value(QLatin1String("page")).toInt());
        if (page != pages.end()) addCell(*page, v.toObject());
    }
    m_pages = std::move(pages);
    return true;
}

Slicer::Outcome Slicer::sliceScan(const QString& path) {
    Outcome out;
    const auto fail = [&](const QString& why) {
        out.message = why;
        return out;
    };
    const cv::Mat grey = readGrey(path, &out.message);
    if (grey.empty()) return out;

    QString error;
    const auto marks = findMarks(grey, m_layout, &error);
    if (!marks) return fail(error);
    PageFit fit = fitPage(m_layout, *marks);
    if (fit.residualMm > kMaxResidualMm)
        return fail(QStringLiteral("定位标记的位置与模板不符（残差 %1 mm）；是否是别的纸张尺寸？")
                        .arg(fit.residualMm, 0, 'f', 2));
    const std::optional<wire::PageCode> code = readPageCode(grey, m_layout, &fit);
    if (!code) return fail(QStringLiteral("读不出页码二维码"));
    out.page = code->page;
    if (code->uid != m_layout.uid)
        return fail(QStringLiteral("这一页属于另一个模板（%1），不是“%2”（%3）")
                        .arg(code->uid, m_layout.title, m_layout.uid));
    if (code->revision != m_layout.revision || code->pageCount != m_layout.pageCount)
        return fail(QStringLiteral("这一页印自模板的另一个版本（%1），布局是版本 %2；"
                                   "请使用与打印时相同版本的 layout.json")
                        .arg(code->revision, m_layout.revision));
    if (m_pages.contains(code->page) && !m_force)
        return fail(
            QStringLiteral("第 %1 页已经切过（%2），跳过；要重新切请加 --force")
                .arg(code->page)
                .arg(m_pages.value(code->page).info.value(QLatin1String("scan")).toString()));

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

    const QString scan = QFileInfo(path).absoluteFilePath();
    PageRecord record;
    for (int i = first; i < end; ++i) {
        const SliceLayout::Cell& cell = m_layout.cells.at(i);
        const CutCell cut = cutCell(grey, m_layout, cell, fit);
        const QString name = cellFileName(cell);
        std::vector<uchar> png;
        cv::imencode(".png", cut.image, png, {cv::IMWRITE_PNG_COMPRESSION, 1});
        if (!QDir(m_outDir).mkpath(codePointName(cell.character)) ||
            !writeCellImage(m_outDir + u'/' + name, png, &error))
            return fail(error.isEmpty() ? QStringLiteral("无法写入 %1").arg(name) : error);
        QJsonArray corners;
        for (const cv::Point2d& p : cut.corners)
            corners.append(QJsonArray{rounded(p.x), rounded(p.y)});
        addCell(record, QJsonObject{{QStringLiteral("code"), codePointName(cell.character).mid(2)},
                                    {QStringLiteral("character"), characterText(cell.character)},
                                    {QStringLiteral("repeat"), cell.repeat},
                                    {QStringLiteral("page"), code->page},
                                    {QStringLiteral("scan"), scan},
                                    {QStringLiteral("file"), name},
                                    {QStringLiteral("residualMm"), rounded(fit.residualMm, 1000)},
                                    {QStringLiteral("blank"), cut.blank},
                                    {QStringLiteral("inkMm2"), rounded(cut.inkMm2, 10)},
                                    {QStringLiteral("corners"), corners}});
        ++out.cells;
        if (cut.blank) ++out.blanks;
    }
    const bool turned = fit.pageToScan(0, 0) < 0;
    record.info = QJsonObject{{QStringLiteral("page"), code->page},
                              {QStringLiteral("scan"), scan},
                              {QStringLiteral("residualMm"), rounded(fit.residualMm, 1000)},
                              {QStringLiteral("turned"), turned}};
    m_pages.insert(code->page, std::move(record));
    if (!saveManifest(&error)) return fail(error);
    out.ok = true;
    out.message = QStringLiteral("第 %1 / %2 页，%3 格，其中空白 %4 格，残差 %5 mm%6")
                      .arg(code->page)
                      .arg(m_layout.pageCount)
                      .arg(out.cells)
                      .arg(out.blanks)
                      .arg(fit.residualMm, 0, 'f', 2)
                      .arg(turned ? QStringLiteral("，页面倒置") : QString());
    return out;
}

void Slicer::addCell(PageRecord& page, const QJsonObject& cell) {
    const uint code = cell.value(QLatin1String("code")).toString().toUInt(nullptr, 16);
    page.cells.append({char32_t(code), cell.value(QLatin1String("repeat")).toInt(),
                       cell.value(QLatin1String("blank")).toBool()});
    if (!page.cellJson.isEmpty()) page.cellJson.append(",\n");
    page.cellJson.append(QJsonDocument(cell).toJson(QJsonDocument::Compact));
}

QJsonArray Slicer::manifestCells() const {
    QJsonArray all;
    for (const PageRecord& page : m_pages)
        for (const QJsonValue& c : QJsonDocument::fromJson('[' + page.cellJson + ']').array())
            all.append(c);
    return all;
}

bool Slicer::saveManifest(QString* error) const {
    // Written piece by piece: the cells are text already, and only one copy of them is held.
    QJsonArray pages;
    for (const PageRecord& page : m_pages) pages.append(page.info);
    const QJsonObject head{{QStringLiteral("uid"), m_layout.uid},
                           {QStringLiteral("title"), m_layout.title},
                           {QStringLiteral("revision"), m_layout.revision},
                           {QStringLiteral("pageCount"), m_layout.pageCount},
                           {QStringLiteral("pages"), pages}};
    QByteArray text = QJsonDocument(head).toJson(QJsonDocument::Compact);
    text.chop(1);  // the closing brace; the cells follow
    QSaveFile file(manifestPath());
    bool ok = file.open(QIODevice::WriteOnly) && file.write(text + ",\n\"cells\":[\n") > 0;
    bool firstPage = true;
    for (const PageRecord& page : m_pages) {
        if (!ok || page.cellJson.isEmpty()) continue;
        if (!firstPage) ok = file.write(",\n") == 2;
        ok = ok && file.write(page.cellJson) == page.cellJson.size();
        firstPage = false;
    }
    if (ok && file.write("\n]}\n") == 4 && file.commit()) return true;
    *error = QStringLiteral("无法写入 %1：%2").arg(manifestPath(), file.errorString());
    return false;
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

bool Slicer::saveSummary(QString* error) const {
    return writeFile(m_outDir + QStringLiteral("/summary.txt"), summary().toUtf8(), error);
}
