#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

#include "Result.h"

class Database;

// Login sessions, kept in the database so that a restart keeps them and every process on the
// data folder sees the same ones: a random 256-bit token goes to the client in a cookie and
// only its BLAKE2b hash is stored, so the database holds no usable token. Sessions end after
// 12 hours without a call, at logout, and when the user is removed or gets a new password.
class SessionStore {
public:
    using Clock = std::function<qint64()>;  // milliseconds

    explicit SessionStore(Database& db, Clock clock = {});

    // Opens a session for uid; returns the token for the cookie (base64url, 43 characters), or
    // nothing when it could not be stored.
    QByteArray open(const QString& uid);
    // The uid of a live session, refreshing its idle time; empty when there is none, a
    // failure when the database cannot tell.
    Result<QString> userOf(const QByteArray& token);
    // The same, empty as well when the database cannot tell.
    QString touch(const QByteArray& token);
    void close(const QByteArray& token);
    void closeAllOf(const QString& uid);
    int size() const;

    static constexpr qint64 kIdleLimitMs = 12LL * 60 * 60 * 1000;
    // The stored idle time is refreshed at most this often, so calls are reads.
    static constexpr qint64 kRefreshMs = 60 * 1000;
    static constexpr const char* kCookieName = "ScriboraSession";

private:
    static QByteArray digest(const QByteArray& token);
    void prune(qint64 now);

    Database& m_db;
    Clock m_clock;
    qint64 m_lastPrune = 0;
};
