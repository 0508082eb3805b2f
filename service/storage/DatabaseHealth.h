#pragma once

#include "DatabaseUrl.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// Watches a PostgreSQL database from a thread of its own, on a connection of its own, with
// short time-outs: whether it answers is read at any moment without waiting, so the serving
// thread answers at once while the database is away and knows when to connect again.
class DatabaseHealth {
public:
    // Starts watching; the database counts as answering until a probe says otherwise.
    explicit DatabaseHealth(const DatabaseUrl& url);
    ~DatabaseHealth();
    DatabaseHealth(const DatabaseHealth&) = delete;
    DatabaseHealth& operator=(const DatabaseHealth&) = delete;

    bool isUp() const { return m_up.load(std::memory_order_acquire); }
    // A call found the database away: it counts as away until a probe begun after this
    // is answered.
    void markDown();

    static constexpr int kProbeEveryMs = 500;
    static constexpr int kConnectMs = 2000;
    static constexpr int kAnswerMs = 1500;

private:
    void run();
    // Whether the database answered, on m_connection (made again when needed).
    bool probe();
    bool connect();
    void drop();
    // Waits until the socket is ready for events or deadlineMs (of steady time) passes.
    bool waitFor(int socket, short events, qint64 deadlineMs);
    bool stopping();

    const DatabaseUrl m_url;
    std::atomic<bool> m_up{true};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    quint64 m_downMarks = 0;                 // under m_mutex
    bool m_stopping = false;                 // under m_mutex
    struct pg_conn* m_connection = nullptr;  // the prober's own
    std::thread m_thread;                    // last: starts once the rest is ready
};
