#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

// Slows down password guessing for one uid: after 5 failures within 15 minutes the uid must
// wait 60 seconds; every further failure in the window starts another wait. A success clears
// the uid's record.
class LoginThrottle {
public:
    using Clock = std::function<qint64()>;  // milliseconds

    explicit LoginThrottle(Clock clock = {});

    bool isLocked(const QString& uid);
    void recordFailure(const QString& uid);
    void recordSuccess(const QString& uid);

    static constexpr int kMaxFailures = 5;
    static constexpr qint64 kWindowMs = 15 * 60 * 1000;
    static constexpr qint64 kLockMs = 60 * 1000;

private:
    struct Record {
        QList<qint64> failures;
        qint64 lockedUntil = 0;
    };
    void prune(qint64 now);

    Clock m_clock;
    QHash<QString, Record> m_records;
};
