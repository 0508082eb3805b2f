/*
 * Runs a background loop that sends SELECT 1 to PostgreSQL over a non-blocking libpq connection
 * and publishes the outcome in the atomic m_up. The connection is kept between probes, dropped on
 * failure and made again by the next probe. Only the prober's thread touches it, so it needs no
 * lock; the mutex covers the stop flag and the count of down marks, through which other threads
 * reach the loop.
 */
#include "DatabaseHealth.h"

#include <QByteArray>

#include <libpq-fe.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <vector>

namespace {

// Steady time, so a change of the wall clock neither stretches nor cuts a deadline.
qint64 nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

DatabaseHealth::DatabaseHealth(const DatabaseUrl& url) : m_url(url), m_thread([this] { run(); }) {}

DatabaseHealth::~DatabaseHealth() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void DatabaseHealth::markDown() {
    const std::lock_guard lock(m_mutex);
    ++m_downMarks;
    m_up.store(false, std::memory_order_release);
}

bool DatabaseHealth::stopping() {
    const std::lock_guard lock(m_mutex);
    return m_stopping;
}

void DatabaseHealth::run() {
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        // Say the count is 3 here and markDown() makes it 4 during the probe: a success is then
        // discarded, and the next probe, starting at 4, can report up. A failure is stored either
        // way.
        const quint64 marksBefore = m_downMarks;
        // Must be released: probe() reaches stopping(), which locks this same non-recursive mutex.
        lock.unlock();
        const bool answered = probe();
        lock.lock();
        // A call that found the database away while this probe ran may have met it later.
        if (!answered || m_downMarks == marksBefore)
            m_up.store(answered, std::memory_order_release);
        m_wake.wait_for(lock, std::chrono::milliseconds(kProbeEveryMs));
    }
    lock.unlock();
    drop();
}

bool DatabaseHealth::waitFor(int socket, short events, qint64 deadlineMs) {
    // In short steps, so that stopping the service never waits for a silent server.
    for (qint64 left = deadlineMs - nowMs(); left > 0; left = deadlineMs - nowMs()) {
        if (stopping()) return false;
        pollfd fd{socket, events, 0};
        const int ready = ::poll(&fd, 1, int(qMin<qint64>(left, 100)));
        // Also true on a socket error or hang-up; the libpq call that follows reports it.
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
    return false;
}

bool DatabaseHealth::connect() {
    // These arrays own the bytes that values points to, so they must live until
    // PQconnectStartParams returns.
    const QByteArray host = m_url.host.toUtf8(), port = QByteArray::number(m_url.port),
                     user = m_url.user.toUtf8(), password = m_url.password.toUtf8(),
                     name = m_url.name.toUtf8(), sslMode = m_url.sslMode.toUtf8();
    std::vector<const char*> keys, values;
    const auto add = [&](const char* key, const QByteArray& value) {
        // A setting left out falls back to libpq's own default.
        if (value.isEmpty()) return;
        keys.push_back(key);
        values.push_back(value.constData());
    };
    add("host", host);
    if (m_url.port > 0) add("port", port);
    add("user", user);
    add("password", password);
    add("dbname", name);
    add("sslmode", sslMode);
    add("application_name", QByteArrayLiteral("scribora-service health"));
    keys.push_back(nullptr);
    values.push_back(nullptr);
    m_connection = PQconnectStartParams(keys.data(), values.data(), 0);
    if (!m_connection || PQstatus(m_connection) == CONNECTION_BAD) return false;
    const qint64 deadline = nowMs() + kConnectMs;
    // libpq asks that the first wait be for writing, before any PQconnectPoll.
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (state != PGRES_POLLING_OK) {
        if (state == PGRES_POLLING_FAILED) return false;
        const short events = state == PGRES_POLLING_READING ? POLLIN : POLLOUT;
        // The socket is asked for each round, since libpq may change it while connecting.
        if (!waitFor(PQsocket(m_connection), events, deadline)) return false;
        state = PQconnectPoll(m_connection);
    }
    return PQsetnonblocking(m_connection, 1) == 0;
}

void DatabaseHealth::drop() {
    if (!m_connection) return;
    // The server may be frozen: nothing more is said to it.
    if (PQsocket(m_connection) >= 0) ::shutdown(PQsocket(m_connection), SHUT_RDWR);
    PQfinish(m_connection);
    m_connection = nullptr;
}

bool DatabaseHealth::probe() {
    const auto failed = [this] {
        drop();
        return false;
    };
    if (!m_connection || PQstatus(m_connection) != CONNECTION_OK) {
        drop();
        if (!connect()) return failed();
    }
    if (!PQsendQuery(m_connection, "SELECT 1")) return failed();
    const qint64 deadline = nowMs() + kAnswerMs;
    while (PQflush(m_connection) == 1)
        if (!waitFor(PQsocket(m_connection), POLLOUT, deadline)) return failed();
    for (;;) {
        if (!PQconsumeInput(m_connection)) return failed();
        // Once not busy, PQgetResult returns without blocking.
        if (!PQisBusy(m_connection)) break;
        if (!waitFor(PQsocket(m_connection), POLLIN, deadline)) return failed();
    }
    bool answered = false;
    // Read until null, or the kept connection would refuse the next PQsendQuery.
    while (PGresult* result = PQgetResult(m_connection)) {
        answered = PQresultStatus(result) == PGRES_TUPLES_OK;
        PQclear(result);
    }
    return answered || failed();
}
