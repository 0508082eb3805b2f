#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>

// Login sessions, kept in memory: a random 256-bit token goes to the client in a cookie and
// only its BLAKE2b hash is kept here, so a memory dump holds no usable token. Sessions end
// after 12 hours without a call.
class SessionStore {
public:
    using Clock = std::function<qint64()>;  // milliseconds

    explicit SessionStore(Clock clock = {});

    // Opens a session for uid; returns the token for the cookie (base64url, 43 characters).
    QByteArray open(const QString& uid);
    // The uid of a live session, refreshing its idle time; empty when there is none.
    QString touch(const QByteArray& token);
    void closeAllOf(const QString& uid);
    int size() const { return int(m_sessions.size()); }

    static constexpr qint64 kIdleLimitMs = 12LL * 60 * 60 * 1000;
    static constexpr const char* kCookieName = "ScriboraSession";

private:
    struct Session {
        QString uid;
        qint64 lastUsed = 0;
    };
    static QByteArray digest(const QByteArray& token);
    void prune(qint64 now);

    Clock m_clock;
    QHash<QByteArray, Session> m_sessions;
    qint64 m_lastPrune = 0;
};
