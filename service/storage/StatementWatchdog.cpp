#include "StatementWatchdog.h"

#include <sys/socket.h>

StatementWatchdog::StatementWatchdog(std::chrono::milliseconds limit)
    : m_limit(limit), m_thread([this] { watch(); }) {}

StatementWatchdog::~StatementWatchdog() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void StatementWatchdog::arm(int socket) {
    {
        const std::lock_guard lock(m_mutex);
        m_socket = socket;
        m_armed = true;
        m_cut = false;
        m_deadline = std::chrono::steady_clock::now() + m_limit;
    }
    m_wake.notify_all();
}

void StatementWatchdog::feed() {
    const std::lock_guard lock(m_mutex);
    // Only ever later: the watcher sleeps until the deadline it saw, then looks again.
    if (m_armed) m_deadline = std::chrono::steady_clock::now() + m_limit;
}

bool StatementWatchdog::disarm() {
    const std::lock_guard lock(m_mutex);
    m_armed = false;
    m_socket = -1;
    return m_cut;
}

bool StatementWatchdog::hasCut() const {
    const std::lock_guard lock(m_mutex);
    return m_armed && m_cut;
}

void StatementWatchdog::watch() {
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (!m_armed || m_cut || m_socket < 0) {
            m_wake.wait(lock);
            continue;
        }
        if (std::chrono::steady_clock::now() < m_deadline) {
            m_wake.wait_until(lock, m_deadline);
            continue;
        }
        // Under the lock: the owner closes the socket only after disarming, so this is still
        // the connection's socket and not a number handed out again.
        ::shutdown(m_socket, SHUT_RDWR);
        m_cut = true;
    }
}
