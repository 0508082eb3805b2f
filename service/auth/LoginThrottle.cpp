#include "LoginThrottle.h"

#include <QDateTime>

LoginThrottle::LoginThrottle(Clock clock) : m_clock(std::move(clock)) {
    if (!m_clock) m_clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

bool LoginThrottle::isLocked(const QString& uid) {
    const auto it = m_records.constFind(uid);
    return it != m_records.cend() && m_clock() < it->lockedUntil;
}

void LoginThrottle::recordFailure(const QString& uid) {
    const qint64 now = m_clock();
    // Unknown uids are throttled too; keep the table from growing without bound.
    if (m_records.size() > 10000) prune(now);
    Record& r = m_records[uid];
    r.failures.removeIf([now](qint64 t) { return now - t > kWindowMs; });
    r.failures.append(now);
    if (r.failures.size() >= kMaxFailures) r.lockedUntil = now + kLockMs;
}

void LoginThrottle::recordSuccess(const QString& uid) {
    m_records.remove(uid);
}

void LoginThrottle::prune(qint64 now) {
    m_records.removeIf([now](const auto& it) {
        const Record& r = it.value();
        return now >= r.lockedUntil &&
               (r.failures.isEmpty() || now - r.failures.last() > kWindowMs);
    });
}
