#include "SessionStore.h"

#include <sodium.h>

#include <QDateTime>

SessionStore::SessionStore(Clock clock) : m_clock(std::move(clock)) {
    if (!m_clock) m_clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    if (sodium_init() < 0) qFatal("scribora-service: libsodium cannot start");
}

QByteArray SessionStore::digest(const QByteArray& token) {
    unsigned char out[crypto_generichash_BYTES];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(token.constData()),
                       quint64(token.size()), nullptr, 0);
    return QByteArray(reinterpret_cast<const char*>(out), sizeof out);
}

QByteArray SessionStore::open(const QString& uid) {
    unsigned char raw[32];
    randombytes_buf(raw, sizeof raw);
    const QByteArray token =
        QByteArray(reinterpret_cast<const char*>(raw), sizeof raw)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    sodium_memzero(raw, sizeof raw);
    const qint64 now = m_clock();
    prune(now);
    m_sessions.insert(digest(token), Session{uid, now});
    return token;
}

QString SessionStore::touch(const QByteArray& token) {
    if (token.isEmpty() || token.size() > 128) return {};
    const qint64 now = m_clock();
    auto it = m_sessions.find(digest(token));
    if (it == m_sessions.end()) return {};
    if (now - it->lastUsed > kIdleLimitMs) {
        m_sessions.erase(it);
        return {};
    }
    it->lastUsed = now;
    return it->uid;
}

void SessionStore::closeAllOf(const QString& uid) {
    m_sessions.removeIf([&uid](const auto& it) { return it.value().uid == uid; });
}

void SessionStore::prune(qint64 now) {
    if (now - m_lastPrune < 60 * 1000) return;
    m_lastPrune = now;
    m_sessions.removeIf([now](const auto& it) { return now - it.value().lastUsed > kIdleLimitMs; });
}
