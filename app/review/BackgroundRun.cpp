/*
 * Runs one piece of work on its own thread. Cancelling is cooperative: the work must poll the
 * flag, since destruction blocks until it returns.
 */
#include "BackgroundRun.h"

namespace {

// Steps of progress worth a signal: a bar cannot show more.
constexpr int kSteps = 200;

}  // namespace

BackgroundRun::BackgroundRun(Work work, QObject* parent)
    : QObject(parent), m_work(std::move(work)) {}

BackgroundRun::~BackgroundRun() {
    m_cancel = true;
    if (m_thread) m_thread->wait();
}

void BackgroundRun::start() {
    if (m_thread) return;
    m_thread = QThread::create([this] {
        m_work(*this);
        Q_EMIT finished();
    });
    m_thread->setParent(this);
    m_thread->start();
}

void BackgroundRun::report(const QString& stage, int done, int total) {
    // With total 1000, done 0 to 4 share step 0 and 5 begins step 1; the 64-bit product cannot
    // overflow.
    const int step = total > 0 ? int(qint64(done) * kSteps / total) : 0;
    if (stage == m_lastStage && step == m_lastStep) return;
    m_lastStage = stage;
    m_lastStep = step;
    Q_EMIT progress(stage, done, total);
}
