/*
 * Keeps failed logins and waits as rows in two tables, login_failures and login_locks, under keys
 * that name either a uid and address pair or an address alone. recordFailure runs both keys
 * through fail, which counts within the window and writes a lock once the limit is reached;
 * lockState only reads the locks. The caller has to ask for the state before checking a password
 * and report the outcome afterwards.
 */
#include "LoginThrottle.h"

#include "storage/Database.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>

namespace {

// The two kinds of record share one table; an address holds no newline.
QString pairKey(const QString& uid, const QString& address) {
    // The uid goes last because it may hold a newline itself: the first newline after the address
    // ends the address, so two different pairs cannot give the same key.
    return QStringLiteral("p\n") + address + u'\n' + uid;
}

QString addressKey(const QString& address) {
    return QStringLiteral("a\n") + address;
}

}  // namespace

LoginThrottle::LoginThrottle(Database& db, Clock clock) : m_db(db), m_clock(std::move(clock)) {
    if (!m_clock) m_clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

bool LoginThrottle::isLocked(const QString& uid, const QString& address) {
    const Result<bool> locked = lockState(uid, address);
    return locked.ok() && *locked;
}

Result<bool> LoginThrottle::lockState(const QString& uid, const QString& address) {
    QSqlQuery q(m_db.connection());
    q.prepare(QStringLiteral(
        "SELECT COUNT(*) FROM login_locks WHERE key IN (?, ?) AND locked_until_ms > ?"));
    q.addBindValue(pairKey(uid, address));
    q.addBindValue(addressKey(address));
    q.addBindValue(m_clock());
    if (!Database::run(q) || !q.next()) return Failure{QStringLiteral("无法读取登录限制")};
    return q.value(0).toLongLong() > 0;
}

// With limit 5, the fifth failure in the window finds five rows and sets a lock until now + 60000.
// A sixth is inserted, the trim brings the rows back to five, and the lock moves to 60 seconds
// after that failure.
void LoginThrottle::fail(const QString& key, int limit, qint64 now) {
    // Each step commits on its own, so failures recorded by other instances at the same time
    // are all seen by the count.
    QSqlQuery q(m_db.connection());
    q.prepare(QStringLiteral("DELETE FROM login_failures WHERE key = ? AND at_ms < ?"));
    q.addBindValue(key);
    q.addBindValue(now - kWindowMs);
    Database::run(q);
    q.prepare(QStringLiteral("INSERT INTO login_failures (key, at_ms) VALUES (?, ?)"));
    q.addBindValue(key);
    q.addBindValue(now);
    if (!Database::run(q)) return;
    // Only the newest `limit` failures matter; keep no more.
    q.prepare(QStringLiteral("DELETE FROM login_failures WHERE key = ? AND id NOT IN"
                             " (SELECT id FROM login_failures WHERE key = ?"
                             " ORDER BY id DESC LIMIT %1)")
                  .arg(limit));
    q.addBindValue(key);
    q.addBindValue(key);
    Database::run(q);
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM login_failures WHERE key = ?"));
    q.addBindValue(key);
    if (!Database::run(q) || !q.next() || q.value(0).toLongLong() < limit) return;
    q.prepare(
        QStringLiteral("INSERT INTO login_locks (key, locked_until_ms) VALUES (?, ?)"
                       " ON CONFLICT (key) DO UPDATE"
                       " SET locked_until_ms = excluded.locked_until_ms"));
    q.addBindValue(key);
    q.addBindValue(now + kLockMs);
    Database::run(q);
}

void LoginThrottle::recordFailure(const QString& uid, const QString& address) {
    const qint64 now = m_clock();
    // Unknown uids are throttled too; keep the tables from growing without bound.
    prune(now);
    fail(pairKey(uid, address), kMaxFailures, now);
    fail(addressKey(address), kMaxAddressFailures, now);
}

// Clears the pair's rows only. The address keeps its failures, so one good login among many
// guesses does not reset the address's count.
void LoginThrottle::recordSuccess(const QString& uid, const QString& address) {
    for (const char* table : {"login_failures", "login_locks"}) {
        QSqlQuery q(m_db.connection());
        // A table name cannot be a bound value; both names come from the fixed list above.
        q.prepare(QStringLiteral("DELETE FROM %1 WHERE key = ?").arg(QLatin1String(table)));
        q.addBindValue(pairKey(uid, address));
        Database::run(q);
    }
}

void LoginThrottle::prune(qint64 now) {
    // The second condition covers a clock that was set back: the difference is then negative, and
    // without it pruning would stop until the clock caught up.
    if (now - m_lastPrune < kPruneEveryMs && now >= m_lastPrune) return;
    m_lastPrune = now;
    QSqlQuery q(m_db.connection());
    q.prepare(QStringLiteral("DELETE FROM login_failures WHERE at_ms < ?"));
    q.addBindValue(now - kWindowMs);
    Database::run(q);
    q.prepare(QStringLiteral("DELETE FROM login_locks WHERE locked_until_ms <= ?"));
    q.addBindValue(now);
    Database::run(q);
}
