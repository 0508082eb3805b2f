/*
 * Wraps libsodium's password hashing and its constant-time comparison. hash and verify share
 * nothing but the encoded string, which carries the salt and the limits with it. Failures come
 * back as an empty array or as false, so a library that cannot start refuses every password.
 */
#include "PasswordHasher.h"

#include <sodium.h>

namespace PasswordHasher {

bool initialise() {
    // sodium_init returns 1 when the library is already running, so this can be called before
    // every operation; only a negative result is a failure.
    return sodium_init() >= 0;
}

bool fastHashing() {
    return qEnvironmentVariableIntValue("SCRIBORA_SERVICE_FAST_HASH") == 1;
}

QByteArray hash(const QString& password) {
    if (!initialise()) return {};
    const QByteArray utf8 = password.toUtf8();
    const bool fast = fastHashing();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), quint64(utf8.size()),
                          fast ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          fast ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE) !=
        0)
        return {};
    return QByteArray(out);
}

bool verify(const QByteArray& encodedHash, const QString& password) {
    // The text must leave room for the closing zero byte in stored, so a length of
    // crypto_pwhash_STRBYTES or more is refused before the copy.
    if (!initialise() || encodedHash.isEmpty() || encodedHash.size() >= crypto_pwhash_STRBYTES)
        return false;
    char stored[crypto_pwhash_STRBYTES] = {};
    memcpy(stored, encodedHash.constData(), size_t(encodedHash.size()));
    const QByteArray utf8 = password.toUtf8();
    return crypto_pwhash_str_verify(stored, utf8.constData(), quint64(utf8.size())) == 0;
}

const QByteArray& dummyHash() {
    // The static local is filled once, even when several threads make the first call together.
    static const QByteArray dummy = hash(QStringLiteral("scribora-dummy-password"));
    return dummy;
}

void verifyDummy(const QString& password) {
    verify(dummyHash(), password);
}

}  // namespace PasswordHasher

bool constantTimeEquals(const QByteArray& a, const QByteArray& b) {
    if (!PasswordHasher::initialise()) return false;
    // Hash both sides first so the comparison runs over equal lengths whatever was sent.
    unsigned char ha[crypto_generichash_BYTES], hb[crypto_generichash_BYTES];
    crypto_generichash(ha, sizeof ha, reinterpret_cast<const unsigned char*>(a.constData()),
                       quint64(a.size()), nullptr, 0);
    crypto_generichash(hb, sizeof hb, reinterpret_cast<const unsigned char*>(b.constData()),
                       quint64(b.size()), nullptr, 0);
    return sodium_memcmp(ha, hb, sizeof ha) == 0;
}
