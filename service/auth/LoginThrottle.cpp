#include "LoginThrottle.h"

#include <QDateTime>

namespace {

QString pairKey(const QString& uid, const QString& address) {
    return address + u'\n' + uid;
}

}  // namespace

LoginThrottle::LoginThrottle(Clock clock) : m_clock(std::move(clock)) {
    if (!m_clock) m_clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

bool LoginThrottle::locked(const QHash<QString, Record>& records, const QString& key,
                           qint64 now) const {
    const auto it = records.constFind(key);
    return it != records.cend() && now < it->lockedUntil;
}

bool LoginThrottle::isLocked(const QString& uid, const QString& address) {
    const qint64 now = m_clock();
    return locked(m_pairs, pairKey(uid, address), now) || locked(m_addresses, address, now);
}

void LoginThrottle::fail(QHash<QString, Record>& records, const QString& key, int limit,
                         qint64 now) {
    // Unknown uids are throttled too; keep the tables from growing without bound.
    if (records.size() > kPruneAbove) prune(records, now);
    Record& r = records[key];
    r.failures.removeIf([now](qint64 t) { return now - t > kWindowMs; });
    r.failures.append(now);
    if (r.failures.size() > limit) r.failures.removeFirst();
    if (r.failures.size() >= limit) r.lockedUntil = now + kLockMs;
}

void LoginThrottle::recordFailure(const QString& uid, const QString& address) {
    const qint64 now = m_clock();
    fail(m_pairs, pairKey(uid, address), kMaxFailures, now);
    fail(m_addresses, address, kMaxAddressFailures, now);
}

void LoginThrottle::recordSuccess(const QString& uid, const QString& address) {
    m_pairs.remove(pairKey(uid, address));
}

void LoginThrottle::prune(QHash<QString, Record>& records, qint64 now) {
    records.removeIf([now](const auto& it) {
        const Record& r = it.value();
        return now >= r.lockedUntil &&
               (r.failures.isEmpty() || now - r.failures.last() > kWindowMs);
    });
}
