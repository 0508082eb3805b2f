#include "WorkerPool.h"

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Linux gives each thread its own nice value: the workers yield to the serving thread, so a
// health check or a font list is answered while a generation runs on every core.
void yieldToServingThread() {
    thread_local const bool lowered = [] {
        return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10) == 0;
    }();
    Q_UNUSED(lowered);
}

}  // namespace

WorkerPool::WorkerPool(int threads, int maxWaiting, QObject* parent)
    : QObject(parent), m_threads(qMax(1, threads)), m_maxWaiting(qMax(0, maxWaiting)) {
    m_pool.setMaxThreadCount(m_threads);
}

WorkerPool::~WorkerPool() {
    // No job may post its result to a pool that is being taken apart.
    m_pool.waitForDone();
}

void WorkerPool::run(std::function<void()> work, std::function<void()> deliver) {
    m_pool.start(
        [this, gate = m_gate, work = std::move(work), deliver = std::move(deliver)]() mutable {
            yieldToServingThread();
            if (gate) gate();
            work();
            QMetaObject::invokeMethod(
                this,
                [this, deliver = std::move(deliver)] {
                    --m_outstanding;
                    deliver();
                },
                Qt::QueuedConnection);
        });
}
