#pragma once

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

// A long step of the review (ranking every sample, building the font) on a thread of its own,
// so that the window stays live. Progress and the end arrive as signals on the window's
// thread; the work keeps its outcome where the caller reads it after finished().
class BackgroundRun : public QObject {
    Q_OBJECT
public:
    using Work = std::function<void(BackgroundRun& run)>;

    BackgroundRun(Work work, QObject* parent);
    // Cancels and waits for the work to stop.
    ~BackgroundRun() override;

    void start();
    void cancel() { m_cancel = true; }
    bool isRunning() const { return m_thread && m_thread->isRunning(); }
    bool isCancelled() const { return m_cancel; }
    const std::atomic_bool* cancelFlag() const { return &m_cancel; }

    // From the work: where it stands. Only steps the user can see are passed on.
    void report(const QString& stage, int done, int total);

Q_SIGNALS:
    void progress(const QString& stage, int done, int total);
    void finished();

private:
    Work m_work;
    QThread* m_thread = nullptr;
    std::atomic_bool m_cancel{false};
    QString m_lastStage;
    int m_lastStep = -1;
};
