#include "ScanSliceJob.h"

#include "LayoutSource.h"
#include "SliceLayout.h"
#include "Slicer.h"

#include <QFileInfo>

namespace {

// The summary names every character; a message box shows the head and the verdict, and the
// folder's summary.txt keeps the rest.
QString summaryHead(const QString& briefSummary, const QString& outDir) {
    QStringList kept;
    for (const QString& line : briefSummary.split(u'\n', Qt::SkipEmptyParts))
        kept.append(line.size() > 400 ? line.left(400) + QStringLiteral("…") : line);
    kept.append(QStringLiteral("每个字的情况见 %1/summary.txt").arg(outDir));
    return kept.join(u'\n');
}

}  // namespace

ScanSliceJob::ScanSliceJob(QString layoutSource, QStringList scans, QString outDir, QObject* parent)
    : QObject(parent),
      m_layoutSource(std::move(layoutSource)),
      m_outDir(std::move(outDir)),
      m_scans(std::move(scans)) {}

ScanSliceJob::~ScanSliceJob() {
    m_stop = true;
    if (m_thread) m_thread->wait();
}

void ScanSliceJob::start() {
    m_thread = QThread::create([this] { run(); });
    m_thread->setParent(this);
    m_thread->start();
}

void ScanSliceJob::run() {
    Result<SliceLayout> layout = loadSliceLayout(m_layoutSource);
    if (!layout.ok()) {
        Q_EMIT finished(false, layout.error());
        return;
    }
    Slicer slicer(std::move(layout).value(), m_outDir, false);
    if (const Result<void> opened = slicer.open(); !opened.ok()) {
        Q_EMIT finished(false, opened.error());
        return;
    }
    // Progress counts pages; a scan counts as one until it is opened and its pages are known.
    QStringList failures;
    int failedScans = 0, done = 0, total = int(m_scans.size());
    for (int i = 0; i < m_scans.size() && !m_stop; ++i) {
        bool scanFailed = false;
        const auto report = [&](bool ok, const QString& line) {
            if (!ok) failures.append(line);
            scanFailed = scanFailed || !ok;
            Q_EMIT progress(++done, total, line);
        };
        const Result<int> pages = slicer.sliceScan(
            m_scans.at(i), [&](const Slicer::ScanPage& where, const Result<Slicer::PageCut>& cut) {
                if (where.index == 0) total += where.count - 1;
                report(cut.ok(), QStringLiteral("%1：%2").arg(
                                     where.name(), cut.ok() ? cut->message : cut.error()));
                return !m_stop;
            });
        if (!pages.ok())
            report(false, QStringLiteral("%1：%2").arg(QFileInfo(m_scans.at(i)).fileName(),
                                                       pages.error()));
        if (scanFailed) ++failedScans;
    }
    if (m_stop) return;
    if (const Result<void> saved = slicer.saveSummary(); !saved.ok()) {
        failures.append(saved.error());
        ++failedScans;
    }
    QString report = summaryHead(slicer.summary(true), m_outDir);
    if (!failures.isEmpty())
        report = QStringLiteral("%1 个扫描件没有切成：\n%2\n\n%3")
                     .arg(failedScans)
                     .arg(failures.join(u'\n'), report);
    Q_EMIT finished(failures.isEmpty(), report);
}
