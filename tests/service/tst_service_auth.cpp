// Passwords, sessions and the login throttle, with a clock the test moves.
#include "TestDatabase.h"
#include "auth/LoginThrottle.h"
#include "auth/PasswordHasher.h"
#include "auth/SessionStore.h"
#include "storage/Database.h"

#include <QTemporaryDir>
#include <QTest>

// Each case gets its own database. Sessions and throttle read the time from m_now through a
// lambda, so time passes only when a case adds to it. init() leaves m_now alone, so cases may rely
// on differences, not on its absolute value.
class AuthTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        // A skip or failure in initTestCase() keeps the cases from running, so this comes before
        // any of them asks for a database.
        SCRIBORA_INIT_TEST_DATABASE();
        qputenv("SCRIBORA_SERVICE_FAST_HASH", "1");
    }
    // The old database is closed before its folder is replaced, since deleting the QTemporaryDir
    // removes the SQLite file inside it. An empty URL selects that file, and any other is parsed
    // as a server address.
    void init() {
        m_db.reset();
        m_dir = std::make_unique<QTemporaryDir>();
        const QString url = freshTestDatabase();
        m_db = url.isEmpty()
                   ? std::make_unique<Database>(m_dir->filePath(QStringLiteral("s.sqlite")))
                   : std::make_unique<Database>(*DatabaseUrl::parse(url));
        QVERIFY2(m_db->isOpen(), qPrintable(m_db->errorText()));
    }
    void dummyHashHasTheLimitsOfRealAccounts();
    void passwordHashes();
    void appKeyComparison_data();
    void appKeyComparison();
    void sessionsExpireWhenIdle();
    void sessionTokensAreRandomAndNotStored();
    void closeAllOfUser();
    void throttleLocksAfterFiveFailures();
    void guessingFromElsewhereNeverLocksTheUserOut();
    void oneAddressTryingManyUsersWaits();
    void throttleForgetsOldFailures();
    void successClearsThrottle();

private:
    // In milliseconds, like the kIdleLimitMs, kLockMs and kWindowMs limits added to it.
    qint64 m_now = 1'000'000;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Declared after m_dir so that it is destroyed first, while the folder still exists.
    std::unique_ptr<Database> m_db;
};

// QtTest runs the slots in the order they are declared. This case comes first, so the dummy hash
// is made here while the variable is unset, and not under the fast setting of the later cases.
void AuthTest::dummyHashHasTheLimitsOfRealAccounts() {
    // Made once, under the settings the service starts with: here the interactive limits, as
    // without SCRIBORA_SERVICE_FAST_HASH. "$argon2id$v=19$m=…,t=…,p=…$salt$hash"
    qunsetenv("SCRIBORA_SERVICE_FAST_HASH");
    const QByteArray dummy = PasswordHasher::dummyHash();
    const QByteArray interactive = PasswordHasher::hash(QStringLiteral("x"));
    // Set again straight away, so the next hash and the cases that follow use the fast limits.
    qputenv("SCRIBORA_SERVICE_FAST_HASH", "1");
    const QByteArray fast = PasswordHasher::hash(QStringLiteral("x"));
    // The text starts with '$', so part 0 is empty, part 1 the algorithm, part 2 the version and
    // part 3 the limits. Salt and hash are left out, as they differ between any two hashes.
    QCOMPARE(dummy.split('$').value(3), interactive.split('$').value(3));
    QVERIFY(dummy.split('$').value(3) != fast.split('$').value(3));
    QCOMPARE(PasswordHasher::dummyHash(), dummy);  // not remade under later settings
    QVERIFY(!PasswordHasher::verify(dummy, QString()));
}

// Verification must tell upper from lower case and must answer false for a malformed or empty
// stored hash, even when the password is empty too.
void AuthTest::passwordHashes() {
    const QByteArray hash = PasswordHasher::hash(QStringLiteral("墨池 secret"));
    QVERIFY(hash.startsWith("$argon2id$"));
    QVERIFY(!hash.contains("secret"));
    QVERIFY(PasswordHasher::verify(hash, QStringLiteral("墨池 secret")));
    QVERIFY(!PasswordHasher::verify(hash, QStringLiteral("墨池 Secret")));
    QVERIFY(!PasswordHasher::verify(hash, QString()));
    QVERIFY(!PasswordHasher::verify(QByteArray("garbage"), QStringLiteral("x")));
    QVERIFY(!PasswordHasher::verify(QByteArray(), QString()));
    // The same password hashes differently each time (random salt).
    QVERIFY(PasswordHasher::hash(QStringLiteral("墨池 secret")) != hash);
}

void AuthTest::appKeyComparison_data() {
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<bool>("equal");
    QTest::newRow("same") << QByteArray("D2E8F014-5B3A-4E9C-8F27-16C4A9B0E35D") << true;
    QTest::newRow("lower case") << QByteArray("d2e8f014-5b3a-4e9c-8f27-16c4a9b0e35d") << false;
    QTest::newRow("prefix") << QByteArray("D2E8F014") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("longer") << QByteArray("D2E8F014-5B3A-4E9C-8F27-16C4A9B0E35DX") << false;
}

// The expected text has 36 characters. The rows vary its case and its length, from empty through 8
// to 37, and only the exact text may match. QTEST compares the result with the row's "equal"
// column.
void AuthTest::appKeyComparison() {
    QFETCH(QByteArray, sent);
    QTEST(constantTimeEquals(sent, "D2E8F014-5B3A-4E9C-8F27-16C4A9B0E35D"), "equal");
}

// Each successful touch restarts the idle time. The second one comes 2 * kIdleLimitMs - 2 after
// opening and still succeeds, so the limit counts from the last use. An expired, empty or overlong
// token gives an empty user ID.
void AuthTest::sessionsExpireWhenIdle() {
    SessionStore sessions(*m_db, [this] { return m_now; });
    const QByteArray token = sessions.open(QStringLiteral("amy"));
    QCOMPARE(token.size(), 43);  // 256 bits, base64url without padding
    m_now += SessionStore::kIdleLimitMs - 1;
    QCOMPARE(sessions.touch(token), QStringLiteral("amy"));  // refreshes the idle time
    m_now += SessionStore::kIdleLimitMs - 1;
    QCOMPARE(sessions.touch(token), QStringLiteral("amy"));
    m_now += SessionStore::kIdleLimitMs + 1;
    QCOMPARE(sessions.touch(token), QString());
    QCOMPARE(sessions.touch(token), QString());
    QCOMPARE(sessions.touch(QByteArray()), QString());
    QCOMPARE(sessions.touch(QByteArray(4096, 'a')), QString());
}

void AuthTest::sessionTokensAreRandomAndNotStored() {
    SessionStore sessions(*m_db, [this] { return m_now; });
    // A set drops duplicates, so 100 entries prove that 100 tokens differ.
    QSet<QByteArray> tokens;
    for (int i = 0; i < 100; ++i) tokens.insert(sessions.open(QStringLiteral("amy")));
    QCOMPARE(tokens.size(), 100);
    QCOMPARE(sessions.size(), 100);
    // A token that differs in one character opens nothing.
    QByteArray token = *tokens.begin();
    // Picks whichever of two letters is not there already, so the token changes whatever it began
    // with.
    token[0] = token[0] == 'A' ? 'B' : 'A';
    QCOMPARE(sessions.touch(token), QString());
}

void AuthTest::closeAllOfUser() {
    SessionStore sessions(*m_db, [this] { return m_now; });
    const QByteArray a = sessions.open(QStringLiteral("amy"));
    const QByteArray b = sessions.open(QStringLiteral("bob"));
    sessions.closeAllOf(QStringLiteral("amy"));
    QCOMPARE(sessions.touch(a), QString());
    QCOMPARE(sessions.touch(b), QStringLiteral("bob"));
}

// Four failures leave the pair of user and address open and the fifth locks it. The lock still
// holds at kLockMs - 1 and is over at exactly kLockMs.
void AuthTest::throttleLocksAfterFiveFailures() {
    LoginThrottle throttle(*m_db, [this] { return m_now; });
    const QString uid = QStringLiteral("amy"), here = QStringLiteral("10.0.0.1");
    for (int i = 0; i < 4; ++i) {
        throttle.recordFailure(uid, here);
        m_now += 1000;
        QVERIFY(!throttle.isLocked(uid, here));
    }
    throttle.recordFailure(uid, here);
    QVERIFY(throttle.isLocked(uid, here));
    QVERIFY(!throttle.isLocked(QStringLiteral("bob"), here));      // per user ID
    QVERIFY(!throttle.isLocked(uid, QStringLiteral("10.0.0.2")));  // and per address
    m_now += LoginThrottle::kLockMs - 1;
    QVERIFY(throttle.isLocked(uid, here));
    m_now += 1;
    QVERIFY(!throttle.isLocked(uid, here));
    // Still five failures in the window: the next one locks again at once.
    throttle.recordFailure(uid, here);
    QVERIFY(throttle.isLocked(uid, here));
}

void AuthTest::guessingFromElsewhereNeverLocksTheUserOut() {
    // One wrong try a minute, for an hour, from the attacker's address.
    LoginThrottle throttle(*m_db, [this] { return m_now; });
    const QString uid = QStringLiteral("amy");
    for (int minute = 0; minute < 60; ++minute) {
        // Failures are recorded only while the address is not locked, as a login that refuses
        // locked attempts would do.
        if (!throttle.isLocked(uid, "attacker")) throttle.recordFailure(uid, "attacker");
        QVERIFY(!throttle.isLocked(uid, "studio"));
        m_now += 60 * 1000;
    }
    // Once a wait is over, even the attacker's address may try the right password.
    m_now += LoginThrottle::kLockMs;
    QVERIFY(!throttle.isLocked(uid, "attacker"));
}

void AuthTest::oneAddressTryingManyUsersWaits() {
    LoginThrottle throttle(*m_db, [this] { return m_now; });
    // Each user ID fails just once, so no single pair comes near five. Only the total for the
    // address can cause the lock, which then covers a user ID not tried before.
    for (int i = 0; i < LoginThrottle::kMaxAddressFailures; ++i)
        throttle.recordFailure(QStringLiteral("user%1").arg(i), "attacker");
    QVERIFY(throttle.isLocked(QStringLiteral("someone-else"), "attacker"));
    QVERIFY(!throttle.isLocked(QStringLiteral("someone-else"), "studio"));
}

// The four old failures are one millisecond past the window. If they still counted, the new one
// would be the fifth and would lock.
void AuthTest::throttleForgetsOldFailures() {
    LoginThrottle throttle(*m_db, [this] { return m_now; });
    const QString uid = QStringLiteral("amy");
    for (int i = 0; i < 4; ++i) throttle.recordFailure(uid, "a");
    m_now += LoginThrottle::kWindowMs + 1;
    throttle.recordFailure(uid, "a");
    QVERIFY(!throttle.isLocked(uid, "a"));
}

// As above, a fifth failure in the window would lock, so the pair stays open only if
// recordSuccess() dropped the first four.
void AuthTest::successClearsThrottle() {
    LoginThrottle throttle(*m_db, [this] { return m_now; });
    const QString uid = QStringLiteral("amy");
    for (int i = 0; i < 4; ++i) throttle.recordFailure(uid, "a");
    throttle.recordSuccess(uid, "a");
    throttle.recordFailure(uid, "a");
    QVERIFY(!throttle.isLocked(uid, "a"));
}

// Runs on a QCoreApplication without a display, since no case uses widgets.
QTEST_GUILESS_MAIN(AuthTest)
#include "tst_service_auth.moc"
