/*
 * Sends logins to a FakePeer on the loopback, and in two tests uses BaseClient directly where no
 * peer is needed. login() hides the asynchrony: it starts the call, runs the event loop until the
 * handler has been called, and returns the record. The peer, the settings and the client's
 * time-out outlast a single test, so initTestCase sets the environment before the first call, and
 * init resets the rest each time.
 */
#include <QtTest>

#include "BaseClient.h"
#include "ErrorCodes.h"
#include "FakePeer.h"
#include "ScriboraClientConfig.h"
#include "UrlResources.h"
#include "UserLoginManager.h"

// The login call against a loopback peer: what goes on the wire, and what the handler gets when
// the call fails.
class TestUserLoginManager : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void sendsExactlyTheFiveLoginFields();
    void emptyPasswordIsStillSent();
    void replyBecomesUserRecord_data();
    void replyBecomesUserRecord();
    void emptyObjectReplyGivesEmptyUser();
    void sessionCookieTravelsWithLaterCalls();
    void failuresReachTheHandlerOnce_data();
    void failuresReachTheHandlerOnce();
    void plainHttpToAnotherHostIsRefused();
    void redirectsAreNotFollowed_data();
    void redirectsAreNotFollowed();
    void floatsTravelInShortestForm();
    // Has to stay the last slot: it stops the shared peer, nothing starts it again, and slots run
    // in the order of declaration.
    void peerDownReachesTheHandlerOnce();

private:
    // Returns null if nothing arrives within 10 seconds; calls, when given, is then left
    // untouched. Otherwise it receives the number of deliveries.
    std::shared_ptr<UserItem> login(std::shared_ptr<UserItem> request, int* calls = nullptr);
    std::unique_ptr<FakePeer> m_peer;
};

void TestUserLoginManager::initTestCase() {
    m_peer = std::make_unique<FakePeer>();
    QVERIFY(m_peer->port() != 0);
    // Settings are read once, on first use: point them at the peer before any call.
    qputenv("SCRIBORA_SERVICE_URL", m_peer->baseUrl().toUtf8());
    // Either variable, left over in the shell, could steer the settings away from the values the
    // tests expect.
    qunsetenv("SCRIBORA_LOGIN_URL");
    qunsetenv("SCRIBORA_APP_KEY");
    QCOMPARE(UrlResources::userLoginManagerUrl(),
             m_peer->baseUrl() + "/userauthmanagement/userloginmanagerhandler.ashx");
}

void TestUserLoginManager::init() {
    m_peer->requests.clear();
    m_peer->answers.clear();
    // The time-out belongs to BaseClient as a whole, so the 300 ms set for the time-out row would
    // otherwise stay in force for the tests after it.
    BaseClient::setTimeoutMs(30000);
}

std::shared_ptr<UserItem> TestUserLoginManager::login(std::shared_ptr<UserItem> request,
                                                      int* calls) {
    std::shared_ptr<UserItem> reply;
    int count = 0;
    UserLoginManager::Login(std::move(request), [&](std::shared_ptr<UserItem> user) {
        // On a mismatch QCOMPARE leaves only the lambda. count then stays 0, the wait below runs
        // out, and login() returns null.
        QCOMPARE(QThread::currentThread(), QCoreApplication::instance()->thread());
        reply = std::move(user);
        ++count;
    });
    if (!QTest::qWaitFor([&] { return count > 0; }, 10000)) return nullptr;
    QTest::qWait(50);  // a second delivery would land here
    if (calls) *calls = count;
    return reply;
}

void TestUserLoginManager::sendsExactlyTheFiveLoginFields() {
    m_peer->answerJson(R"({"Uid":"u1","Name":"张三"})");
    auto request = std::make_shared<UserItem>("u1", "pw", "DISK-SN", "1.0.0");
    // The name and the menus are set only to show that they do not travel with the login.
    request->setName("not sent");
    request->setFuncMenus({"not sent"});
    QVERIFY(login(request));

    QCOMPARE(m_peer->requests.size(), 1);
    const FakePeer::Request& r = m_peer->requests.constFirst();
    QCOMPARE(r.path, "/userauthmanagement/userloginmanagerhandler.ashx");
    QVERIFY(r.contentType.startsWith("application/json"));
    const QJsonObject body = r.json();
    QCOMPARE(body.value("Method").toString(), "Login");
    QCOMPARE(body.value("AppKey").toString(), ScriboraClientConfig::appKey());
    QCOMPARE(ScriboraClientConfig::appKey(), "D2E8F014-5B3A-4E9C-8F27-16C4A9B0E35D");
    const QJsonObject params = r.params();
    // keys() comes back sorted, hence the alphabetical order. PlatformId is sent although the test
    // never set it.
    QCOMPARE(params.keys(), (QStringList{"ClientVersion", "DiskSn", "PlatformId", "Pwd", "Uid"}));
    QCOMPARE(params.value("Uid"), QJsonValue("u1"));
    QCOMPARE(params.value("Pwd"), QJsonValue("pw"));
    QCOMPARE(params.value("DiskSn"), QJsonValue("DISK-SN"));
    QCOMPARE(params.value("ClientVersion"), QJsonValue("1.0.0"));
    // An integer on the wire, not a string and not 1.0.
    QVERIFY(r.body.contains(R"("PlatformId":1)"));
    QVERIFY(!r.body.contains(R"("PlatformId":1.)"));
}

// Blank input is not held back by the client: the request goes out with empty strings, and no
// field is dropped for being empty.
void TestUserLoginManager::emptyPasswordIsStillSent() {
    QVERIFY(login(std::make_shared<UserItem>("", "", "", "")));
    QCOMPARE(m_peer->requests.size(), 1);
    const QJsonObject params = m_peer->requests.constFirst().params();
    QVERIFY(params.contains("Pwd"));
    QCOMPARE(params.value("Pwd"), QJsonValue(""));
    QCOMPARE(params.value("Uid"), QJsonValue(""));
}

void TestUserLoginManager::replyBecomesUserRecord_data() {
    QTest::addColumn<QByteArray>("prefix");
    QTest::newRow("plain") << QByteArray();
    // Some servers put these three bytes in front of UTF-8 text. The reply has to give the same
    // user with them as without.
    QTest::newRow("UTF-8 byte-order mark") << QByteArray("\xEF\xBB\xBF");
}

void TestUserLoginManager::replyBecomesUserRecord() {
    QFETCH(QByteArray, prefix);
    m_peer->answerJson(
        prefix +
        R"({"Exception":false,"Uid":"u1","Pwd":"","Name":"张三","FuncMenus":["TextManager","ManuScriptGen"],"PlatformId":1})");
    const auto user = login(std::make_shared<UserItem>("u1", "pw", "", ""));
    QVERIFY(user);
    QCOMPARE(user->Exception(), false);
    QCOMPARE(user->Name(), "张三");
    QCOMPARE(user->FuncMenus(), (QStringList{"TextManager", "ManuScriptGen"}));
}

// An empty object counts as a successful reply with nothing in it, unlike an empty body, which is
// one of the failures below.
void TestUserLoginManager::emptyObjectReplyGivesEmptyUser() {
    m_peer->answerJson("{}");
    const auto user = login(std::make_shared<UserItem>("u1", "pw", "", ""));
    QVERIFY(user);
    QCOMPARE(user->Exception(), false);
    QCOMPARE(user->Uid(), QString());
    QVERIFY(user->FuncMenus().isEmpty());
}

void TestUserLoginManager::sessionCookieTravelsWithLaterCalls() {
    // Only the first answer sets a cookie. The two logins share nothing else, so finding it in the
    // second request shows that the client keeps cookies between calls.
    m_peer->answers.enqueue({200, "{}", 0, "session=abc123; Path=/; HttpOnly"});
    QVERIFY(login(std::make_shared<UserItem>("u1", "pw", "", "")));
    QVERIFY(login(std::make_shared<UserItem>("u1", "pw", "", "")));
    QCOMPARE(m_peer->requests.size(), 2);
    QVERIFY(m_peer->requests.at(1).cookie.contains("session=abc123"));
}

void TestUserLoginManager::failuresReachTheHandlerOnce_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // When true, the peer does not answer at all, and the status and body of the row go unused.
    QTest::addColumn<bool>("never");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("errorCode");
    // The body is valid JSON, yet the status decides: the content is ignored and the code is 500.
    QTest::newRow("HTTP 500") << 500 << QByteArray(R"({"oops":1})") << false
                              << "服务器错误（HTTP 500）" << 500;
    QTest::newRow("HTTP 404") << 404 << QByteArray() << false << "服务器错误（HTTP 404）" << 404;
    // The exchange itself succeeded, so the error code stays at the HTTP status 200 and only the
    // message tells that the body was unusable.
    QTest::newRow("body not JSON")
        << 200 << QByteArray("<html>hi</html>") << false << "服务器返回的数据无法解析" << 200;
    QTest::newRow("empty body") << 200 << QByteArray() << false << "服务器返回的数据无法解析"
                                << 200;
    QTest::newRow("time-out") << 200 << QByteArray() << true << "请求超时"
                              << int(wire::ErrorCode::TimedOut);
}

void TestUserLoginManager::failuresReachTheHandlerOnce() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, never);
    QFETCH(QString, reason);
    QFETCH(int, errorCode);
    if (never) {
        // Far below the 10 seconds login() waits, so the client gives up first and the handler
        // still gets its error record.
        BaseClient::setTimeoutMs(300);
        m_peer->answerNever();
    } else {
        m_peer->answerJson(body, status);
    }
    int calls = 0;
    const auto user = login(std::make_shared<UserItem>("u1", "pw", "", ""), &calls);
    QVERIFY(user);
    // Exactly one: a failure noticed in two ways, say as an abort and as a finished reply, must
    // not be reported twice.
    QCOMPARE(calls, 1);
    QCOMPARE(user->Exception(), true);
    QCOMPARE(user->ExceptionMessage(), reason);
    QCOMPARE(user->ErrorCode(), errorCode);
}

void TestUserLoginManager::plainHttpToAnotherHostIsRefused() {
    // Nothing may leave the machine: the refusal comes back without any connection attempt.
    int calls = 0;
    JSON reply;
    // Login takes its URL from the settings, which already point to the peer, so the foreign
    // address is given to BaseClient directly. It lies in a range reserved for documentation.
    BaseClient::CallWebApi({{"Pwd", "secret"}}, "http://192.0.2.10/login", "Login", "k",
                           [&](const JSON& json) {
                               reply = json;
                               ++calls;
                           });
    // The event loop has not run yet, so a handler called from inside CallWebApi would already
    // have been counted here.
    QCOMPARE(calls, 0);  // never synchronously
    QTRY_COMPARE(calls, 1);
    QCOMPARE(reply["Exception"].value().toBool(), true);
    QVERIFY(reply["ExceptionMessage"].value().toString().contains("HTTPS"));
}

void TestUserLoginManager::redirectsAreNotFollowed_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("location");
    // A 307 asks for the same method and body to be sent again, so following it would hand the
    // password to the other host unencrypted.
    QTest::newRow("307 to another host in clear text") << 307 << QByteArray("http://192.0.2.2/x");
    // Following this one would show up as a second request in the peer's record.
    QTest::newRow("302 on the same peer") << 302 << QByteArray("/elsewhere");
}

void TestUserLoginManager::redirectsAreNotFollowed() {
    QFETCH(int, status);
    QFETCH(QByteArray, location);
    m_peer->answerRedirect(status, location);
    const auto user = login(std::make_shared<UserItem>("u1", "secret", "", ""));
    QVERIFY(user);
    QCOMPARE(user->Exception(), true);
    // A redirect is reported like any other unwanted status, for example as HTTP 307.
    QCOMPARE(user->ExceptionMessage(), QStringLiteral("服务器错误（HTTP %1）").arg(status));
    QCOMPARE(m_peer->requests.size(), 1);  // nothing went on to the new address
}

void TestUserLoginManager::floatsTravelInShortestForm() {
    // Only builds the body, without sending it. The values are chosen to break if they take the
    // wrong path: 0.1f widened to double is 0.10000000149 and more, and the Id is 2^53 + 1, which
    // a double would round to 9007199254740992.
    const QByteArray body =
        BaseClient::requestBody({{"MarginL", 595.28f},
                                 {"Id", QVariant::fromValue<qint64>(9007199254740993LL)},
                                 {"HorReflineList", QVariant::fromValue(QList<float>{12.5f, 0.1f})},
                                 {"Empty", QVariant::fromValue(QList<float>{})}},
                                "M", "K");
    // The first pattern alone would also accept 595.280029296875, so the second rules out the
    // longer digits.
    QVERIFY2(body.contains(R"("MarginL":595.28)") && !body.contains("595.280"), body);
    QVERIFY2(body.contains(R"("Id":9007199254740993)"), body);
    QVERIFY2(body.contains(R"("HorReflineList":[12.5,0.1])"), body);
    QVERIFY2(body.contains(R"("Empty":[])"), body);
    // No parameters still means a Params object, not a missing entry.
    QVERIFY2(BaseClient::requestBody({}, "M", "K").contains(R"("Params":{})"), body);
}

void TestUserLoginManager::peerDownReachesTheHandlerOnce() {
    m_peer->stopListening();
    int calls = 0;
    const auto user = login(std::make_shared<UserItem>("u1", "pw", "", ""), &calls);
    QVERIFY(user);
    QCOMPARE(calls, 1);
    QCOMPARE(user->Exception(), true);
    // Only the start is fixed; the rest of the message is left open.
    QVERIFY2(user->ExceptionMessage().startsWith("无法连接服务器："),
             qPrintable(user->ExceptionMessage()));
    // No HTTP reply was received, so there is no status to use as the code.
    QCOMPARE(user->ErrorCode(), -1);
}

// A main() with a plain QCoreApplication is enough here: the tests need an event loop but no
// windows or fonts.
QTEST_GUILESS_MAIN(TestUserLoginManager)
#include "tst_userloginmanager.moc"
