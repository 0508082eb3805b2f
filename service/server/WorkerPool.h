#pragma once

#include <QObject>
#include <QThreadPool>

#include <functional>
#include <memory>

// A few threads for work that would hold up every other call if it ran on the serving thread
// (password hashing, rendering pages). The work itself must touch nothing of the serving
// thread; its result comes back there through done, which runs unless the pool is gone by
// then. Work is refused, not queued without end, when more than maxWaiting jobs wait.
class WorkerPool : public QObject {
    Q_OBJECT
public:
    WorkerPool(int threads, int maxWaiting, QObject* parent = nullptr);
    ~WorkerPool() override;

    // Jobs running or waiting.
    int outstanding() const { return m_outstanding; }
    int capacity() const { return m_threads + m_maxWaiting; }
    bool full() const { return m_outstanding >= capacity(); }

    // False, with nothing started, when the pool is full.
    template <class Value>
    bool submit(std::function<Value()> work, std::function<void(Value)> done) {
        if (full()) return false;
        ++m_outstanding;
        auto result = std::make_shared<Value>();
        run([work = std::move(work), result] { *result = work(); },
            [done = std::move(done), result] { done(std::move(*result)); });
        return true;
    }

    // Runs on the worker before each job: lets a test hold the workers.
    void setGate(std::function<void()> gate) { m_gate = std::move(gate); }

    // Blocks until every job has finished; their results are still delivered later.
    void waitForDone() { m_pool.waitForDone(); }

private:
    void run(std::function<void()> work, std::function<void()> deliver);

    QThreadPool m_pool;
    int m_threads;
    int m_maxWaiting;
    int m_outstanding = 0;
    std::function<void()> m_gate;
};
