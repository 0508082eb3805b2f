// Slow calls (password checks, generations) run on workers: the serving thread answers other
// calls meanwhile, the workers are bounded, and an answer whose client has gone, or that the
// world has overtaken, does no harm. The workers are held at a gate, so nothing here depends
// on how fast the machine is.
#include "ServiceFixture.h"
#include "server/WorkerPool.h"

#include <QRegularExpression>
#include <QThread>

#include <future>

namespace {

const QString kPassword = QStringLiteral("correct horse");

// Holds every worker until opened.
struct Gate {
    // Must be declared before opened: members are initialised in declaration order, and opened
    // takes its future from this promise.
    std::promise<void> promise;
    std::shared_future<void> opened = promise.get_future().share();
    // Gives a function that blocks its caller until open() is called. The closure holds its own
    // copy of the shared future, so any number of workers can wait on it at once, and after
    // opening it returns immediately.
    std::function<void()> hold() {
        return [f = opened] { f.wait(); };
    }
    // Works once per gate: a second set_value() throws std::future_error, which cleanup() relies
    // on being able to catch.
    void open() { promise.set_value(); }
};

QByteArray callBody(const QString& method, const QJsonObject& params) {
    return QJsonDocument(QJsonObject{{"Method", method}, {"AppKey", kAppKey}, {"Params", params}})
        .toJson(QJsonDocument::Compact);
}

QJsonObject loginParams(const QString& uid, const QString& password) {
    return {{"Uid", uid}, {"Pwd", password}, {"PlatformId", 1}};
}

// One raw connection, so that any number of calls can wait at once.
struct RawCall {
    QTcpSocket socket;
    QByteArray received;

    // Builds a POST and delegates to the raw constructor. Content-Length counts the bytes of the
    // already encoded body, so non-ASCII text is measured correctly; an empty cookie leaves the
    // Cookie header out.
    RawCall(quint16 port, const char* path, const QByteArray& body, const QByteArray& cookie = {})
        : RawCall(port, QByteArray("POST ") + path + " HTTP/1.1\r\nHost: x\r\n" +
                            (cookie.isEmpty() ? QByteArray() : "Cookie: " + cookie + "\r\n") +
                            "Content-Type: application/json\r\nContent-Length: " +
                            QByteArray::number(body.size()) + "\r\n\r\n" + body) {}
    RawCall(quint16 port, const QByteArray& request) {
        // The lambda captures this, so a RawCall must stay at the address where it was built.
        // Bytes arrive only while the event loop runs, which the QTRY_ macros see to.
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket,
                         [this] { received += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, port);
        // The connection is not up yet: the socket buffers the request and sends it once
        // connected. That works only after connectToHost(), since writing to an unconnected socket
        // fails.
        socket.write(request);
    }
    // True once the headers and the whole announced body are in. With the blank line found at 80
    // and Content-Length 25, it needs 80 + 4 + 25 = 109 bytes. A reply without a Content-Length
    // never counts as answered.
    bool answered() const {
        const qsizetype head = received.indexOf("\r\n\r\n");
        if (head < 0) return false;
        static const QRegularExpression length(QStringLiteral("Content-Length: (\\d+)"),
                                               QRegularExpression::CaseInsensitiveOption);
        // Matches against the headers alone, so text in the body cannot pass for a length.
        const auto match = length.match(QString::fromLatin1(received.left(head)));
        return match.hasMatch() && received.size() - head - 4 >= match.captured(1).toLongLong();
    }
    // An incomplete reply does not parse and gives an empty object, so message() is empty until
    // then and can be polled directly.
    QJsonObject reply() const {
        return QJsonDocument::fromJson(received.mid(received.indexOf("\r\n\r\n") + 4)).object();
    }
    QString message() const { return reply().value("ExceptionMessage").toString(); }
    // Takes the name=value pair up to the first semicolon; 12 is the length of "Set-Cookie: ".
    // Empty if the reply sets no cookie, which the tests read as not logged in.
    QByteArray cookie() const {
        const qsizetype at = received.indexOf("Set-Cookie: ");
        return at < 0 ? QByteArray() : received.mid(at + 12, received.indexOf(';', at) - at - 12);
    }
};

}  // namespace

// The tests that use the service keep one order: send a call, wait until it is in flight, check
// what happens while the gate is shut, open it, then check the outcome. Checking before the call
// is in flight would prove nothing.
class WorkersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void poolRefusesBeyondItsQueueAndAnswersOnTheServingThread();
    void otherCallsAreAnsweredWhileSlowCallsWait_data();
    void otherCallsAreAnsweredWhileSlowCallsWait();
    void loginsBeyondTheQueueAreRefusedAsBusy();
    void parallelGuessesAtOneUserWaitForTheFirst();
    void aPasswordChangedDuringTheCheckIsRefused();
    void aClientThatLeavesOrPipelinesDoesNoHarm();

private:
    std::unique_ptr<ServiceFixture> m_service;
    std::unique_ptr<Gate> m_gate;
};

// Runs before each test and each data row, so every one starts with a new service and a shut gate.
void WorkersTest::init() {
    m_service = std::make_unique<ServiceFixture>();
    QVERIFY(m_service->ready);
    m_service->addUser("wen", kPassword, {"ManuScriptGen"});
    m_gate = std::make_unique<Gate>();
    m_service->server->setWorkerGate(m_gate->hold());
}

void WorkersTest::cleanup() {
    // Workers still held would keep the pool, and so the test, from ending.
    if (m_gate) {
        // A test that ran to its end has usually opened the gate already, and the resulting
        // exception is expected. One that stopped at a failed check, or never used this gate, has
        // it opened here.
        try {
            m_gate->open();
        } catch (const std::future_error&) {
        }
    }
    m_service.reset();
}

void WorkersTest::poolRefusesBeyondItsQueueAndAnswersOnTheServingThread() {
    Gate gate;
    // Two threads and one waiting place: with the gate shut, three jobs are accepted and the
    // fourth is refused.
    WorkerPool pool(2, 1);
    pool.setGate(gate.hold());
    QList<int> delivered;
    QList<QThread*> deliveredOn;
    for (int i = 0; i < 3; ++i)
        QVERIFY(pool.submit<int>([i] { return i * 10; },
                                 [&](int v) {
                                     delivered.append(v);
                                     deliveredOn.append(QThread::currentThread());
                                 }));
    QCOMPARE(pool.outstanding(), 3);
    // Were this refused job run after all, its -1 would show up in delivered.
    QVERIFY(!pool.submit<int>([] { return -1; }, [&](int v) { delivered.append(v); }));
    gate.open();
    QTRY_COMPARE(delivered.size(), 3);
    // Two workers run side by side, so the order of delivery is not fixed.
    std::sort(delivered.begin(), delivered.end());
    QCOMPARE(delivered, (QList<int>{0, 10, 20}));
    for (QThread* t : deliveredOn) QCOMPARE(t, QThread::currentThread());
    // Not polled: a job must have left the count by the time its result has been delivered.
    QCOMPARE(pool.outstanding(), 0);
}

void WorkersTest::otherCallsAreAnsweredWhileSlowCallsWait_data() {
    QTest::addColumn<bool>("page");
    QTest::newRow("a login") << false;
    QTest::newRow("a page to render") << true;
}

void WorkersTest::otherCallsAreAnsweredWhileSlowCallsWait() {
    QFETCH(bool, page);
    const StoredTemplate sample = m_service->context->templates().list().constLast();
    const QByteArray pagePath =
        "/t/" + sample.linkKey.toLatin1() + "/templates/" + sample.uid.toLatin1() + "/pages/1.svg";
    // Both branches are temporaries, so slow is constructed in place without a copy or move, and
    // the pointer captured by its socket handler stays valid.
    RawCall slow =
        page ? RawCall(m_service->port, "GET " + pagePath + " HTTP/1.1\r\nHost: x\r\n\r\n")
             : RawCall(m_service->port, kLoginPath,
                       callBody("Login", loginParams("wen", kPassword)));
    QTRY_VERIFY(m_service->server->hasCallsInFlight());

    QNetworkAccessManager nam;
    QCOMPARE(m_service->get(nam, "/healthz").status, 200);
    // An empty Uid is rejected without a worker, so even the login path itself must answer while
    // the gate is shut.
    RawCall other(m_service->port, kLoginPath, callBody("Login", loginParams("", "")));
    QTRY_VERIFY(other.answered());
    QCOMPARE(other.message(), QString("参数错误：Uid 不能为空"));
    QVERIFY(!slow.answered());

    m_gate->open();
    QTRY_VERIFY(slow.answered());
    QVERIFY(slow.received.startsWith("HTTP/1.1 200 "));
    if (page) {
        const QByteArray svg = slow.received.mid(slow.received.indexOf("\r\n\r\n") + 4);
        QVERIFY(svg.contains("<svg"));
        // Once rendered, the page comes from the cache, without a worker.
        QCOMPARE(m_service->get(nam, QString::fromLatin1(pagePath)).body, svg);
    } else {
        QVERIFY(!slow.cookie().isEmpty());
    }
    // Polled, because the client may see the reply before the server has finished its bookkeeping.
    QTRY_VERIFY(!m_service->server->hasCallsInFlight());
}

void WorkersTest::loginsBeyondTheQueueAreRefusedAsBusy() {
    const int capacity = ServiceApi::kPasswordThreads + ServiceApi::kPasswordsWaiting;
    std::vector<std::unique_ptr<RawCall>> waiting;
    // Each login uses a different uid, since a second one for the same user would be refused for
    // another reason. The users need not exist: an unknown name still takes a place and ends in
    // the same message as a wrong password.
    for (int i = 0; i < capacity; ++i)
        waiting.push_back(
            std::make_unique<RawCall>(m_service->port, kLoginPath,
                                      callBody("Login", loginParams(QString("u%1").arg(i), "x"))));
    QTRY_COMPARE(m_service->server->api().hasCallsInFlight(), true);
    // The credentials are right, so only the lack of room can explain the refusal.
    RawCall refused(m_service->port, kLoginPath, callBody("Login", loginParams("wen", kPassword)));
    QTRY_VERIFY(refused.answered());
    QCOMPARE(refused.message(), QString("服务器繁忙，请稍后再试"));
    for (const auto& call : waiting) QVERIFY(!call->answered());

    m_gate->open();
    for (const auto& call : waiting) QTRY_COMPARE(call->message(), QString("用户名或密码错误"));
    // Room again.
    RawCall later(m_service->port, kLoginPath, callBody("Login", loginParams("wen", kPassword)));
    QTRY_VERIFY(later.answered());
    QVERIFY(!later.cookie().isEmpty());
}

void WorkersTest::parallelGuessesAtOneUserWaitForTheFirst() {
    RawCall first(m_service->port, kLoginPath, callBody("Login", loginParams("wen", "guess 1")));
    QTRY_VERIFY(m_service->server->hasCallsInFlight());
    RawCall second(m_service->port, kLoginPath, callBody("Login", loginParams("wen", "guess 2")));
    // Answered with the gate still shut: the second guess is refused outright, not queued behind
    // the first, so parallel calls cannot gain extra attempts.
    QTRY_VERIFY(second.answered());
    QCOMPARE(second.message(), QString("尝试次数过多，请稍后再试"));
    m_gate->open();
    QTRY_VERIFY(first.answered());
    QCOMPARE(first.message(), QString("用户名或密码错误"));
}

void WorkersTest::aPasswordChangedDuringTheCheckIsRefused() {
    RawCall login(m_service->port, kLoginPath, callBody("Login", loginParams("wen", kPassword)));
    QTRY_VERIFY(m_service->server->hasCallsInFlight());
    // The password sent was correct when the call arrived. Replacing the hash while the check is
    // held must make the result count for nothing: same message as a wrong password, and no
    // cookie.
    QVERIFY(m_service->context->accounts()
                .setPasswordHash("wen", PasswordHasher::hash("new one"))
                .ok());
    m_gate->open();
    QTRY_VERIFY(login.answered());
    QCOMPARE(login.message(), QString("用户名或密码错误"));
    QVERIFY(login.cookie().isEmpty());
}

void WorkersTest::aClientThatLeavesOrPipelinesDoesNoHarm() {
    auto gone = std::make_unique<RawCall>(m_service->port, kLoginPath,
                                          callBody("Login", loginParams("wen", kPassword)));
    QTRY_VERIFY(m_service->server->hasCallsInFlight());
    // abort() drops the connection at once, leaving the held check with nobody to answer.
    gone->socket.abort();
    gone.reset();

    // Another uid, as the abandoned check for wen is still pending and would get this call refused
    // at once.
    RawCall pipelined(m_service->port, kLoginPath, callBody("Login", loginParams("li", "x")));
    QTRY_VERIFY(m_service->server->api().hasCallsInFlight());
    // A second request on a connection whose first is still unanswered; the server is expected to
    // close the connection.
    pipelined.socket.write("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
    QTRY_VERIFY(pipelined.socket.state() == QAbstractSocket::UnconnectedState);

    m_gate->open();
    QTRY_VERIFY(!m_service->server->hasCallsInFlight());
    QNetworkAccessManager nam;
    // The abandoned check must not keep wen marked as busy: a normal login has to succeed
    // afterwards.
    QCOMPARE(m_service->login(nam, "wen", kPassword).exception(), false);
}

QTEST_MAIN(WorkersTest)
#include "tst_service_workers.moc"
