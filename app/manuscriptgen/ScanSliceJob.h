#pragma once

#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QUrl>

#include <atomic>

// scribora-slice's work for the generator window, on a thread of its own so the window stays
// live: every chosen scan cut by the page codes it carries, each page by the layout of its own
// template revision, fetched from the service with the user's session (SliceRun); the scans of
// several templates each into a folder of its own inside the output folder. Signals arrive on
// the window's thread.
class ScanSliceJob : public QObject {
    Q_OBJECT
public:
    // service: the service's address; cookies: the session's, copied on the window's thread.
    ScanSliceJob(QUrl service, QList<QNetworkCookie> cookies, QStringList scans, QString outDir,
                 QObject* parent);
    // With the service the app is logged in to (client settings) and the session's cookies as
    // they are now; on the window's thread, which owns the network manager.
    static ScanSliceJob* withThisSession(QStringList scans, QString outDir, QObject* parent);
    // Stops after the page at hand and waits for it.
    ~ScanSliceJob() override;

    void start();
    bool isRunning() const { return m_thread && m_thread->isRunning(); }

Q_SIGNALS:
    // done of total pages handled, first while every page's code is read, then while they are
    // cut (a scan not yet opened counts as one page, so total grows as multi-page scans open);
    // line says how the last one went.
    void progress(int done, int total, const QString& line);
    // ok: every scan was cut. report: the failures, then the summary's main lines.
    void finished(bool ok, const QString& report);

private:
    void run();

    QUrl m_service;
    QList<QNetworkCookie> m_cookies;
    QString m_outDir;
    QStringList m_scans;
    QThread* m_thread = nullptr;
    std::atomic_bool m_stop{false};
};
