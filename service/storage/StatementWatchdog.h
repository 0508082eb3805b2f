#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Cuts off a PostgreSQL connection whose statement has not been answered in time. A server
// that is frozen (stopped, swapped out, its machine hung) still acknowledges TCP, so libpq
// would wait for ever and a server-side statement_timeout never fires; shutting the socket
// down makes the waiting call fail at once. Armed by the thread that runs the statements,
// watched from a thread of its own.
class StatementWatchdog {
public:
    explicit StatementWatchdog(std::chrono::milliseconds limit);
    ~StatementWatchdog();
    StatementWatchdog(const StatementWatchdog&) = delete;
    StatementWatchdog& operator=(const StatementWatchdog&) = delete;

    // Starts the time of socket (-1: none to cut yet); a call while armed starts it afresh.
    void arm(int socket);
    // The statement before ended in time: the limit starts again for the next.
    void feed();
    // Whether the socket was cut while armed.
    bool disarm();
    bool hasCut() const;

private:
    void watch();

    const std::chrono::milliseconds m_limit;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::chrono::steady_clock::time_point m_deadline;
    int m_socket = -1;
    bool m_armed = false;
    bool m_cut = false;
    bool m_stopping = false;
    std::thread m_thread;  // last: starts once the rest is ready
};
