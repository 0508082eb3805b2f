/*
 * Issues random login tokens and maps them back to user IDs through the sessions table. open
 * writes a row keyed by the token's digest, userOf finds it by computing the digest again, and
 * close and closeAllOf delete rows. Age is judged from last_used_ms alone, which userOf moves
 * forward as the session is used.
 */
#include "SessionStore.h"

#include "storage/Database.h"

#include <sodium.h>

#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>

SessionStore::SessionStore(Database& db, Clock clock) : m_db(db), m_clock(std::move(clock)) {
    if (!m_clock) m_clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    if (sodium_init() < 0) qFatal("scribora-service: libsodium cannot start");
}

// The hash needs no salt because a token is random already, and it must have none: the same token
// has to give the same digest for the lookup to work.
QByteArray SessionStore::digest(const QByteArray& token) {
    unsigned char out[crypto_generichash_BYTES];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(token.constData()),
                       quint64(token.size()), nullptr, 0);
    return QByteArray(reinterpret_cast<const char*>(out), sizeof out);
}

QByteArray SessionStore::open(const QString& uid) {
    unsigned char raw[32];
    randombytes_buf(raw, sizeof raw);
    // 32 bytes are 256 bits; at 6 bits a character that makes 43 characters once the padding is
    // left off.
    const QByteArray token =
        QByteArray(reinterpret_cast<const char*>(raw), sizeof raw)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    sodium_memzero(raw, sizeof raw);
    const qint64 now = m_clock();
    prune(now);
    QSqlQuery q(m_db.connection());
    q.prepare(
        QStringLiteral("INSERT INTO sessions (token_hash, uid, last_used_ms) VALUES (?, ?, ?)"));
    q.addBindValue(digest(token));
    q.addBindValue(uid);
    q.addBindValue(now);
    if (!Database::run(q)) return {};
    return token;
}

QString SessionStore::touch(const QByteArray& token) {
    const Result<QString> uid = userOf(token);
    return uid.ok() ? *uid : QString();
}

Result<QString> SessionStore::userOf(const QByteArray& token) {
    // Tokens from open are well below 128 characters, so the bound turns away no real one and
    // limits how much input gets hashed. Such input counts as no session, not as a failure.
    if (token.isEmpty() || token.size() > 128) return QString();
    const qint64 now = m_clock();
    const QByteArray hash = digest(token);
    const auto statement = m_db.prepared(
        QStringLiteral("SELECT uid, last_used_ms FROM sessions WHERE token_hash = ?"));
    QSqlQuery& q = *statement;
    q.addBindValue(hash);
    if (!Database::run(q)) return Failure{QStringLiteral("无法读取登录会话")};
    if (!q.next()) return QString();
    const QString uid = q.value(0).toString();
    const qint64 lastUsed = q.value(1).toLongLong();
    // Both values are copied out by now, so the read is ended before the delete or update below
    // touches the same row.
    q.finish();
    // Exactly 12 hours idle still counts as live, here and in prune; one millisecond more ends the
    // session.
    if (now - lastUsed > kIdleLimitMs) {
        close(token);
        return QString();
    }
    // A call 59 seconds after the stored time writes nothing; one at 60 seconds moves it to now. A
    // failed update is ignored, as the session was found live anyway.
    if (now - lastUsed >= kRefreshMs) {
        const auto refreshStatement = m_db.prepared(
            QStringLiteral("UPDATE sessions SET last_used_ms = ? WHERE token_hash = ?"));
        QSqlQuery& refresh = *refreshStatement;
        refresh.addBindValue(now);
        refresh.addBindValue(hash);
        Database::run(refresh);
    }
    return uid;
}

void SessionStore::close(const QByteArray& token) {
    if (token.isEmpty() || token.size() > 128) return;
    QSqlQuery q(m_db.connection());
    q.prepare(QStringLiteral("DELETE FROM sessions WHERE token_hash = ?"));
    q.addBindValue(digest(token));
    Database::run(q);
}

void SessionStore::closeAllOf(const QString& uid) {
    QSqlQuery q(m_db.connection());
    q.prepare(QStringLiteral("DELETE FROM sessions WHERE uid = ?"));
    q.addBindValue(uid);
    Database::run(q);
}

int SessionStore::size() const {
    QSqlQuery q(m_db.connection());
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM sessions"));
    return Database::run(q) && q.next() ? q.value(0).toInt() : 0;
}

void SessionStore::prune(qint64 now) {
    // Expired rows may stay between two prunes. userOf checks the age itself and does not accept
    // them, but size still counts them.
    if (now - m_lastPrune < 60 * 1000) return;
    m_lastPrune = now;
    QSqlQuery q(m_db.connection());
    q.prepare(QStringLiteral("DELETE FROM sessions WHERE last_used_ms < ?"));
    q.addBindValue(now - kIdleLimitMs);
    Database::run(q);
}
