#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

// Slows down password guessing without handing anyone a way to lock others out. Failures count
// per user ID from one client address: after 5 within 15 minutes that pair waits 60 seconds,
// and every further failure in the window starts another wait. One address that fails for
// many user IDs (30 within the window) waits as a whole. A user who logs in from elsewhere is
// not held up by someone guessing at their ID, and once a wait is over the right password
// passes. A success clears the pair's record.
class LoginThrottle {
public:
    using Clock = std::function<qint64()>;  // milliseconds

    explicit LoginThrottle(Clock clock = {});

    bool isLocked(const QString& uid, const QString& address);
    void recordFailure(const QString& uid, const QString& address);
    void recordSuccess(const QString& uid, const QString& address);

    static constexpr int kMaxFailures = 5;
    static constexpr int kMaxAddressFailures = 30;
    static constexpr qint64 kWindowMs = 15 * 60 * 1000;
    static constexpr qint64 kLockMs = 60 * 1000;
    // Records kept before the expired ones are dropped.
    static constexpr int kPruneAbove = 10000;

private:
    struct Record {
        QList<qint64> failures;
        qint64 lockedUntil = 0;
    };
    bool locked(const QHash<QString, Record>& records, const QString& key, qint64 now) const;
    void fail(QHash<QString, Record>& records, const QString& key, int limit, qint64 now);
    static void prune(QHash<QString, Record>& records, qint64 now);

    Clock m_clock;
    QHash<QString, Record> m_pairs;      // address + '\n' + uid
    QHash<QString, Record> m_addresses;  // address
};
