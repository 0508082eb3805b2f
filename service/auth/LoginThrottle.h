#pragma once

#include <QString>

#include <functional>

#include "Result.h"

class Database;

// Slows down password guessing without handing anyone a way to lock others out. Failures count
// per user ID from one client address: after 5 within 15 minutes that pair waits 60 seconds,
// and every further failure in the window starts another wait. One address that fails for
// many user IDs (30 within the window) waits as a whole. A user who logs in from elsewhere is
// not held up by someone guessing at their ID, and once a wait is over the right password
// passes. A success clears the pair's record.
// The records live in the database, so every instance on it counts the same failures.
class LoginThrottle {
public:
    using Clock = std::function<qint64()>;  // milliseconds

    explicit LoginThrottle(Database& db, Clock clock = {});

    // Whether the pair waits; a failure when the database cannot tell.
    Result<bool> lockState(const QString& uid, const QString& address);
    // The same; not waiting when the database cannot tell.
    bool isLocked(const QString& uid, const QString& address);
    void recordFailure(const QString& uid, const QString& address);
    void recordSuccess(const QString& uid, const QString& address);

    static constexpr int kMaxFailures = 5;
    static constexpr int kMaxAddressFailures = 30;
    static constexpr qint64 kWindowMs = 15 * 60 * 1000;
    static constexpr qint64 kLockMs = 60 * 1000;
    // Expired records are dropped at most this often.
    static constexpr qint64 kPruneEveryMs = 60 * 1000;

private:
    void fail(const QString& key, int limit, qint64 now);
    void prune(qint64 now);

    Database& m_db;
    Clock m_clock;
    qint64 m_lastPrune = 0;
};
