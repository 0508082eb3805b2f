/*
 * Cuts scans on a worker thread and reports through signals, so the caller does not block. start()
 * launches run(), which drives a SliceRun over the scans, collects the failed steps and builds the
 * closing report. The inputs are set at construction and only read afterwards; m_stop is how the
 * owner's thread tells the worker to end.
 */
#include "ScanSliceJob.h"

#include "BaseClient.h"
#include "ClientSettings.h"
#include "LayoutBook.h"
#include "SliceRun.h"

#include <QNetworkAccessManager>
#include <QNetworkCookieJar>

namespace {

// The summary names every character; a message box shows the head and the verdict, and each
// folder's summary.txt keeps the rest.
QString summaryHead(const QString& briefSummary, const QStringList& folders) {
    QStringList kept;
    for (const QString& line : briefSummary.split(u'\n', Qt::SkipEmptyParts))
        kept.append(line.size() > 400 ? line.left(400) + QStringLiteral("…") : line);
    for (const QString& folder : folders)
        kept.append(QStringLiteral("每个字的情况见 %1/summary.txt").arg(folder));
    return kept.join(u'\n');
}

}  // namespace

ScanSliceJob::ScanSliceJob(QUrl service, QList<QNetworkCookie> cookies, QStringList scans,
                           QString outDir, QObject* parent)
    : QObject(parent),
      m_service(std::move(service)),
      m_cookies(std::move(cookies)),
      m_outDir(std::move(outDir)),
      m_scans(std::move(scans)) {}

ScanSliceJob* ScanSliceJob::withThisSession(QStringList scans, QString outDir, QObject* parent) {
    const QUrl service(ClientSettings::serviceBaseUrl() + u'/');
    return new ScanSliceJob(service,
                            BaseClient::networkManager()->cookieJar()->cookiesForUrl(service),
                            std::move(scans), std::move(outDir), parent);
}

ScanSliceJob::~ScanSliceJob() {
    // The flag goes up before the wait, or the wait would last for the whole run. The thread is a
    // child of this object and must have ended before QObject deletes it.
    m_stop = true;
    if (m_thread) m_thread->wait();
}

void ScanSliceJob::start() {
    m_thread = QThread::create([this] { run(); });
    m_thread->setParent(this);
    m_thread->start();
}

void ScanSliceJob::run() {
    SliceRun slicing(std::make_shared<ServiceLayoutBook>(m_service, m_cookies), m_outDir, false);
    QStringList failures;
    const Result<void> ran = slicing.run(m_scans, [&](const SliceRun::Step& step) {
        const QString line = QStringLiteral("%1：%2").arg(step.name, step.text);
        // A step that fails while codes are read shows only in its progress line; this list takes
        // failures from the cutting pass.
        if (step.cutting && !step.ok) failures.append(line);
        Q_EMIT progress(step.done, step.total,
                        step.cutting ? line : QStringLiteral("读取页码，") + line);
        return !m_stop;
    });
    // A stopped job ends without finished.
    if (m_stop) return;
    if (!ran.ok()) {
        Q_EMIT finished(false, ran.error());
        return;
    }
    // Counted by SliceRun, as failures holds a line per failed step. An unsaved summary adds one:
    // 2 failed scans are then reported as 3.
    int failed = slicing.failedScans();
    if (const Result<void> saved = slicing.saveSummaries(); !saved.ok()) {
        failures.append(saved.error());
        ++failed;
    }
    QString report = summaryHead(slicing.summary(true), slicing.folders());
    if (!failures.isEmpty())
        report = QStringLiteral("%1 个扫描件没有切成：\n%2\n\n%3")
                     .arg(failed)
                     .arg(failures.join(u'\n'), report);
    Q_EMIT finished(failures.isEmpty(), report);
}
