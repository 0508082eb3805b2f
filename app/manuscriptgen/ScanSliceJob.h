#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>

// scribora-slice's work for the generator window: the shown template's layout fetched from its
// link address, then every chosen scan cut into the output folder, on a thread of its own so
// the window stays live. Signals arrive on the window's thread.
class ScanSliceJob : public QObject {
    Q_OBJECT
public:
    ScanSliceJob(QString layoutSource, QStringList scans, QString outDir, QObject* parent);
    // Stops after the page at hand and waits for it.
    ~ScanSliceJob() override;

    void start();
    bool isRunning() const { return m_thread && m_thread->isRunning(); }

Q_SIGNALS:
    // done of total pages handled (a scan not yet opened counts as one page, so total grows as
    // multi-page scans open); line says how the last one went.
    void progress(int done, int total, const QString& line);
    // ok: every scan was cut. report: the failures, then the summary's main lines.
    void finished(bool ok, const QString& report);

private:
    void run();

    QString m_layoutSource, m_outDir;
    QStringList m_scans;
    QThread* m_thread = nullptr;
    std::atomic_bool m_stop{false};
};
