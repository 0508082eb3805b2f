#pragma once

#include <QByteArray>
#include <QString>

// Argon2id password hashes (libsodium's crypto_pwhash_str). The interactive limits are the
// default; SCRIBORA_SERVICE_FAST_HASH=1 switches new hashes to the minimum limits so that test
// suites stay quick. Verification reads the limits from the stored hash, so hashes made either
// way keep verifying.
namespace PasswordHasher {

// False when libsodium cannot start; nothing else here works then.
bool initialise();

// An encoded hash, or an empty array when hashing failed (out of memory).
QByteArray hash(const QString& password);

bool verify(const QByteArray& encodedHash, const QString& password);

// The hash an unknown user's password is checked against. Made on the first call, with the
// limits new hashes get then (interactive unless SCRIBORA_SERVICE_FAST_HASH=1); the service
// calls it at startup, so no login pays for making it.
const QByteArray& dummyHash();

// Spends the time of one verification without a real account, so that an unknown user
// takes as long to refuse as a wrong password.
void verifyDummy(const QString& password);

bool fastHashing();

}  // namespace PasswordHasher

// Equal-time comparison of two texts (for the app key).
bool constantTimeEquals(const QByteArray& a, const QByteArray& b);
