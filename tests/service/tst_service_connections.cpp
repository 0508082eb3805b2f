// Connections as an attacker would open them: limits on headers and bodies as they arrive,
// time-outs, and a cap that sheds idle connections so a fresh client is still answered.
#include "ServiceFixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// A raw client: sends bytes as written and collects what comes back.
struct RawClient {
    QTcpSocket socket;
    QByteArray received;

    explicit RawClient(quint16 port) {
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket,
                         [this] { received += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.waitForConnected(5000);
    }
    bool closed() const { return socket.state() == QAbstractSocket::UnconnectedState; }
};

const QByteArray kHealth = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";

}  // namespace

class ConnectionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { SCRIBORA_INIT_TEST_DATABASE(); }
    void init();
    void requestsOverALimitAreRefusedAsTheyArrive_data();
    void requestsOverALimitAreRefusedAsTheyArrive();
    void silentConnectionsAreClosed();
    void idleKeepAliveConnectionsAreClosed();
    void idleConnectionsMakeRoomForFreshClients();
    void stalledDownloadsAreCut();
    void connectionCloseIsHonoured_data();
    void connectionCloseIsHonoured();
    void onlyATrustedProxyNamesTheClient_data();
    void onlyATrustedProxyNamesTheClient();

private:
    std::unique_ptr<ServiceFixture> m_service;
};

void ConnectionsTest::init() {
    m_service = std::make_unique<ServiceFixture>();
    QVERIFY(m_service->ready);
}

void ConnectionsTest::requestsOverALimitAreRefusedAsTheyArrive_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("status");
    const QByteArray post =
        "POST /templatemanagement/templatemanagerhandler.ashx HTTP/1.1\r\n"
        "Host: x\r\n";
    QTest::newRow("headers over 64 KiB")
        << "GET /healthz HTTP/1.1\r\nX-Pad: " + QByteArray(70 * 1024, 'a') + "\r\n\r\n"
        << QByteArray("431");
    QTest::newRow("a URL over 64 KiB") << "GET /" + QByteArray(70 * 1024, 'a') + " HTTP/1.1\r\n\r\n"
                                       << QByteArray("431");
    QTest::newRow("a 300 MiB body announced")
        << post + "Content-Length: 314572800\r\n\r\n{" << QByteArray("413");
    QTest::newRow("a body longer than announced")
        << post + "Content-Length: 2\r\n\r\n" + QByteArray(200 * 1024, ' ') << QByteArray("413");
    QTest::newRow("a chunked body") << post + "Transfer-Encoding: chunked\r\n\r\n1\r\n{\r\n"
                                    << QByteArray("411");
}

void ConnectionsTest::requestsOverALimitAreRefusedAsTheyArrive() {
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, status);
    RawClient client(m_service->port);
    client.socket.write(request);
    QTRY_VERIFY_WITH_TIMEOUT(client.received.startsWith("HTTP/1.1 " + status), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(client.closed(), 10000);
    // The service goes on answering others.
    RawClient next(m_service->port);
    next.socket.write(kHealth);
    QTRY_VERIFY_WITH_TIMEOUT(next.received.contains("\"status\":\"ok\""), 10000);
}

void ConnectionsTest::silentConnectionsAreClosed() {
    m_service->listener->setTimeouts(300, 600);
    RawClient silent(m_service->port);
    RawClient slowHeaders(m_service->port);
    slowHeaders.socket.write("GET /healthz HTTP/1.1\r\n");  // and never the rest
    QTRY_VERIFY_WITH_TIMEOUT(silent.closed() && slowHeaders.closed(), 5000);
    QVERIFY(silent.received.isEmpty());
}

void ConnectionsTest::idleKeepAliveConnectionsAreClosed() {
    m_service->listener->setTimeouts(300, 600);
    RawClient client(m_service->port);
    client.socket.write(kHealth);
    QTRY_VERIFY_WITH_TIMEOUT(client.received.contains("\"status\":\"ok\""), 5000);
    QVERIFY(!client.closed());  // kept alive for a while
    QTRY_VERIFY_WITH_TIMEOUT(client.closed(), 5000);
}

void ConnectionsTest::idleConnectionsMakeRoomForFreshClients() {
    m_service->listener->setMaxConnections(5);
    m_service->listener->setTimeouts(60000, 60000);  // only shedding closes anyone here
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 12; ++i) idle.push_back(std::make_unique<RawClient>(m_service->port));
    QTRY_VERIFY_WITH_TIMEOUT(m_service->listener->openConnections() <= 5, 5000);
    RawClient fresh(m_service->port);
    fresh.socket.write(kHealth);
    QTRY_VERIFY_WITH_TIMEOUT(fresh.received.contains("\"status\":\"ok\""), 5000);
    QVERIFY(m_service->listener->openConnections() <= 5);
    // The first idle ones were the ones to go.
    QTRY_VERIFY_WITH_TIMEOUT(idle.front()->closed(), 15000);
}

void ConnectionsTest::stalledDownloadsAreCut() {
    const QList<FontEntry> fonts = m_service->context->catalogue().fonts();
    if (fonts.isEmpty()) QSKIP("no font installed to download");
    const StoredTemplate t = m_service->context->templates().list().first();
    const QByteArray request = "GET /t/" + t.linkKey.toLatin1() + "/fonts/" +
                               fonts.first().fileName.toUtf8() + " HTTP/1.1\r\nHost: x\r\n\r\n";
    m_service->listener->setTimeouts(1000, 1000);
    // A client that takes the file's first bytes and no more meets the idle time-out.
    QTcpSocket stalled;
    stalled.setReadBufferSize(4096);
    stalled.connectToHost(QHostAddress::LocalHost, m_service->port);
    QVERIFY(stalled.waitForConnected(5000));
    stalled.write(request);
    QTRY_VERIFY_WITH_TIMEOUT(stalled.bytesAvailable() > 0, 5000);
    QCOMPARE(m_service->listener->openConnections(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_service->listener->openConnections(), 0, 15000);
}

void ConnectionsTest::connectionCloseIsHonoured_data() {
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("health check") << QByteArray("GET /healthz") << QByteArray();
    QTest::newRow("unknown path") << QByteArray("GET /nothing") << QByteArray();
    QTest::newRow("protocol call")
        << "POST " + QByteArray(kLoginPath) << QByteArray(R"({"Method":"Login","AppKey":"x"})");
    QTest::newRow("a page to render") << QByteArray("PAGE") << QByteArray();
}

void ConnectionsTest::connectionCloseIsHonoured() {
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, body);
    if (target == "PAGE") {
        const StoredTemplate t = m_service->context->templates().list().first();
        target =
            "GET /t/" + t.linkKey.toLatin1() + "/templates/" + t.uid.toLatin1() + "/pages/1.svg";
    }
    m_service->listener->setTimeouts(60000, 60000);  // only the answer may end the connection
    RawClient client(m_service->port);
    client.socket.write(target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" +
                        (body.isEmpty()
                             ? QByteArray()
                             : "Content-Length: " + QByteArray::number(body.size()) + "\r\n") +
                        "\r\n" + body);
    QTRY_VERIFY_WITH_TIMEOUT(client.closed(), 10000);
    QVERIFY2(client.received.startsWith("HTTP/1.1 "), client.received.constData());
}

void ConnectionsTest::onlyATrustedProxyNamesTheClient_data() {
    QTest::addColumn<bool>("trusted");
    QTest::newRow("from a trusted proxy, each client counts alone") << true;
    QTest::newRow("from anyone else, the header changes nothing") << false;
}

void ConnectionsTest::onlyATrustedProxyNamesTheClient() {
    QFETCH(bool, trusted);
    if (trusted) m_service->server->setTrustedProxies({QHostAddress::LocalHost});
    m_service->addUser("wen", "right", {"ManuScriptGen"});
    const auto login = [this](const QByteArray& client, const char* password) {
        const QByteArray body =
            QJsonDocument(QJsonObject{{"Method", "Login"},
                                      {"AppKey", kAppKey},
                                      {"Params", QJsonObject{{"Uid", "wen"}, {"Pwd", password}}}})
                .toJson(QJsonDocument::Compact);
        RawClient c(m_service->port);
        c.socket.write(QByteArray("POST ") + kLoginPath + " HTTP/1.1\r\nHost: x\r\nX-Real-IP: " +
                       client + "\r\nContent-Type: application/json\r\nContent-Length: " +
                       QByteArray::number(body.size()) + "\r\n\r\n" + body);
        [&] { QTRY_VERIFY_WITH_TIMEOUT(c.received.endsWith('}'), 10000); }();
        return QJsonDocument::fromJson(c.received.mid(c.received.indexOf("\r\n\r\n") + 4))
            .object()
            .value("ExceptionMessage")
            .toString();
    };
    for (int i = 0; i < 5; ++i) QCOMPARE(login("10.0.0.1", "wrong"), QString("用户名或密码错误"));
    QCOMPARE(login("10.0.0.1", "right"), QString("尝试次数过多，请稍后再试"));
    QCOMPARE(login("10.0.0.2", "right"), trusted ? QString() : QString("尝试次数过多，请稍后再试"));
}

QTEST_GUILESS_MAIN(ConnectionsTest)
#include "tst_service_connections.moc"
