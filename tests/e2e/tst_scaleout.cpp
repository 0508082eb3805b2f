// Two instances of the real service on one database (the data folder's SQLite file, or
// PostgreSQL in the _pg run), behind the nginx site file people deploy: any instance serves
// any call, a removed user is refused by all at once, and one instance killed mid-upload loses
// no acknowledged upload.
#include "../service/TestDatabase.h"
#include "../support/NginxServer.h"
#include "ServiceProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

const char* const kAppKey = "D2E8F014-5B3A-4E9C-8F27-16C4A9B0E35D";
const char* const kLoginPath = "/userauthmanagement/userloginmanagerhandler.ashx";
const char* const kTemplatePath = "/templatemanagement/templatemanagerhandler.ashx";

// refused() returning false does not prove success. message() and refused() read an object, so an
// array reply, an HTML error page or a dropped connection gives an empty message and false. Tests
// that need success must also check status or the JSON shape.
struct Reply {
    int status = 0;
    QByteArray body;
    QJsonValue json;
    QString message() const { return json.toObject().value("ExceptionMessage").toString(); }
    bool refused() const { return json.toObject().value("Exception").toBool(); }
};

// The path is matched with a space on both sides, so a longer path that merely begins with it is
// not counted.
int requestsIn(const QByteArray& log, const QByteArray& path) {
    return int(log.count(' ' + path + ' '));
}

}  // namespace

class ScaleOutTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void anyInstanceServesAnyCall();
    // Qt Test runs the slots in the order declared here. This one kills m_b and nothing starts it
    // again, so a test that needs both instances must stand above it.
    void aKilledInstanceLosesNoAcknowledgedUpload();
    void tlsKeepsForwardSecrecy_data();
    void tlsKeepsForwardSecrecy();
    void serverHeaderNamesNoVersion();

private:
    // m_base must be set before this is called, because it goes into --public-url. False means
    // that start() returned an empty result.
    bool startInstance(ServiceProcess& instance, quint16 port);
    Reply wait(QNetworkReply* reply);
    Reply call(const char* path, const QString& method, const QJsonObject& params = {});
    Reply get(const QString& url);

    // Members are destroyed in reverse order, so the nginx object goes before the two instances it
    // forwards to.
    std::unique_ptr<ServiceProcess> m_a, m_b;
    std::unique_ptr<NginxServer> m_nginx;
    // Kept without a trailing slash; the paths added to it bring their own.
    QString m_base;
    // One manager serves all the tests, so its cookie jar can carry the session from Login to
    // later requests. call() and get() add nothing about the user themselves.
    QNetworkAccessManager m_nam;
    // Accepts the certificate of this nginx as its CA. Requests over https must set it explicitly,
    // since the manager does not apply it by itself.
    QSslConfiguration m_tls;
};

bool ScaleOutTest::startInstance(ServiceProcess& instance, quint16 port) {
    return !instance
                .start({"--listen", QStringLiteral("127.0.0.1:%1").arg(port), "--public-url",
                        m_base + u'/', "--trusted-proxy", "127.0.0.1"})
                .isEmpty();
}

void ScaleOutTest::initTestCase() {
    // A skip inside initTestCase() skips the whole test class, so no slot runs without a proxy.
    if (const QString why = NginxServer::missing(); !why.isEmpty()) QSKIP(qPrintable(why));
    SCRIBORA_INIT_TEST_DATABASE();
    m_a = std::make_unique<ServiceProcess>();
    m_b = std::make_unique<ServiceProcess>();
    const QString database = freshTestDatabase();
    // On PostgreSQL the instances share nothing but the database, as on two machines; the
    // SQLite file can only be shared through its folder.
    if (database.isEmpty()) m_b->shareDataWith(*m_a);
    m_a->setDatabase(database);
    m_b->setDatabase(database);
    QVERIFY(m_a->addUser("wen", "pw", "TextManager,ManuScriptGen"));
    // The order matters: nginx needs both ports for its site, and the instances need the base URL
    // that nginx returns. So the ports are picked first and the instances start last.
    const quint16 portA = NginxServer::freePort(), portB = NginxServer::freePort();
    m_nginx = std::make_unique<NginxServer>();
    m_base = m_nginx->start(QStringLiteral(SCRIBORA_NGINX_SITE), {portA, portB});
    QVERIFY2(!m_base.isEmpty(), m_nginx->error().constData());
    QVERIFY(startInstance(*m_a, portA));
    QVERIFY(startInstance(*m_b, portB));
    m_tls = QSslConfiguration::defaultConfiguration();
    m_tls.setCaCertificates(m_nginx->certificate());
}

// Runs the event loop until the reply ends or 60 seconds pass, then schedules its deletion, so
// callers must not keep the pointer. If no HTTP answer came, status is 0.
Reply ScaleOutTest::wait(QNetworkReply* reply) {
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // A reply that has already finished will not emit the signal again, and waiting for it would
    // use up the full timeout.
    if (!reply->isFinished()) finished.wait(60000);
    Reply r;
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.body = reply->readAll();
    const QJsonDocument doc = QJsonDocument::fromJson(r.body);
    // A body that is not JSON gives a null document and so an empty object here. json.isArray() is
    // therefore true for a real array alone.
    r.json = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    reply->deleteLater();
    return r;
}

Reply ScaleOutTest::call(const char* path, const QString& method, const QJsonObject& params) {
    QNetworkRequest request(QUrl(m_base + QLatin1String(path)));
    request.setSslConfiguration(m_tls);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json; charset=utf-8");
    const QJsonObject body{{"Method", method}, {"AppKey", kAppKey}, {"Params", params}};
    return wait(m_nam.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
}

// Takes a complete URL, so that links handed out by the service can be followed exactly as given.
Reply ScaleOutTest::get(const QString& url) {
    QNetworkRequest request{QUrl(url)};
    request.setSslConfiguration(m_tls);
    return wait(m_nam.get(request));
}

// Everything after the login runs on that one session, and the last step removes its user, so
// later tests have to log in as someone else.
void ScaleOutTest::anyInstanceServesAnyCall() {
    // Plain http is sent to https.
    QNetworkRequest plain(
        QUrl(QStringLiteral("http://127.0.0.1:%1/healthz").arg(m_nginx->httpPort())));
    QCOMPARE(wait(m_nam.get(plain)).status, 301);

    const Reply login = call(kLoginPath, "Login", {{"Uid", "wen"}, {"Pwd", "pw"}});
    QVERIFY2(!login.refused(), qPrintable(login.message()));
    // An even split would give each instance about 50 calls. The checks below ask for more than
    // 10, so they do not depend on exact balancing. The login uses another path and is not
    // counted.
    for (int i = 0; i < 100; ++i) {
        const Reply fonts = call(kTemplatePath, "GetTemplateFontList");
        QVERIFY2(fonts.json.isArray(), fonts.body.constData());
    }
    // Both instances took calls, and both knew the session made on one of them.
    QVERIFY(requestsIn(m_a->accessLog(), kTemplatePath) > 10);
    QVERIFY(requestsIn(m_b->accessLog(), kTemplatePath) > 10);
    // Who called reaches the log of the instance that answered.
    QVERIFY(m_a->accessLog().contains(" wen POST "));

    // A template made on one instance is seen through the other.
    const Reply list = call(kTemplatePath, "GetTemplateParamList");
    // An existing entry supplies a full set of parameters, so just the members that must differ
    // for a new template are changed.
    QJsonObject params = list.json.toArray().last().toObject();
    params["Uid"] = "";
    params["Title"] = "两处皆可";
    params.remove("TemplateUrl");
    const Reply made = call(kTemplatePath, "GetTemplateItem", params);
    QVERIFY2(!made.refused(), qPrintable(made.message()));
    const QString url = made.json.toObject().value("TemplateUrl").toString();
    // The link must start with the public address passed to the instances, not with the port on
    // which one of them listens.
    QVERIFY2(url.startsWith(m_base + "/t/"), qPrintable(url));
    const Reply layout = get(url + "layout.json");
    QCOMPARE(layout.status, 200);
    const int pages = layout.json.toObject().value("pageCount").toInt();
    // A missing pageCount reads as 0, and the loop would then check nothing. Pages count from 1,
    // so a pageCount of 3 fetches pages/1.svg to pages/3.svg.
    QVERIFY(pages >= 1);
    for (int page = 1; page <= pages; ++page) {
        const Reply svg = get(url + QStringLiteral("pages/%1.svg").arg(page));
        QCOMPARE(svg.status, 200);
        QVERIFY(svg.body.startsWith("<?xml") || svg.body.startsWith("<svg"));
    }

    // A font added with the command line is served by every instance, from the database.
    QTemporaryDir fontDir;
    // 4 + 700 * 1024 = 716804 bytes. Only the OpenType signature at the front is real; the rest is
    // filler to be compared byte for byte.
    const QByteArray fontBytes = QByteArray("OTTO") + QByteArray(700 * 1024, 'g');
    QFile font(fontDir.filePath("gong.otf"));
    QVERIFY(font.open(QIODevice::WriteOnly) && font.write(fontBytes) == fontBytes.size());
    font.close();
    QVERIFY(m_a->command({"font", "add", "工整体", font.fileName()}));
    // With the source file gone, the downloads below cannot be served from it.
    QVERIFY(font.remove());
    // With the session: a template's link opens only the fonts its template names.
    const QString fontUrl = m_base + QStringLiteral("/fonts/gong.otf");
    // Several downloads are made so that both instances get a turn; the log checks below confirm
    // that each of them answered with 200.
    for (int i = 0; i < 6; ++i) {
        const Reply r = get(fontUrl);
        QCOMPARE(r.status, 200);
        QVERIFY(r.body == fontBytes);
    }
    QVERIFY(m_a->accessLog().contains("/fonts/gong.otf 200 "));
    QVERIFY(m_b->accessLog().contains("/fonts/gong.otf 200 "));

    // A user removed by the command line is refused by every instance at once.
    QVERIFY(m_a->command({"user", "remove", "wen"}));
    // The logs already hold the earlier calls. Taking the counts now shows that the refused calls
    // themselves reached both instances.
    const int beforeA = requestsIn(m_a->accessLog(), kTemplatePath);
    const int beforeB = requestsIn(m_b->accessLog(), kTemplatePath);
    // There is no pause after the removal. An instance that still accepted the user would answer
    // with a font array, whose message() is empty, and fail the comparison.
    for (int i = 0; i < 6; ++i)
        QCOMPARE(call(kTemplatePath, "GetTemplateFontList").message(),
                 QString("未登录或无权使用模板服务"));
    QVERIFY(requestsIn(m_a->accessLog(), kTemplatePath) > beforeA);
    QVERIFY(requestsIn(m_b->accessLog(), kTemplatePath) > beforeB);
}

void ScaleOutTest::aKilledInstanceLosesNoAcknowledgedUpload() {
    QVERIFY(m_a->addUser("li", "pw", "ManuScriptGen"));
    QVERIFY(!call(kLoginPath, "Login", {{"Uid", "li"}, {"Pwd", "pw"}}).refused());
    QStringList acknowledged;
    for (int i = 0; i < 20; ++i) {
        // call() waits for its reply, so uploads 0 to 6 are over when the instance is killed, and
        // 7 to 19 run with m_a alone.
        if (i == 7) m_b->kill();
        const QString title = QStringLiteral("上传%1").arg(i);
        const QByteArray text = QStringLiteral("永和九年%1").arg(i).toUtf8();
        const Reply r = call(kTemplatePath, "UploadTemplateFontTableItem",
                             {{"Title", title},
                              {"FileName", title + ".txt"},
                              {"Base64Text", QString::fromLatin1(text.toBase64())}});
        // Both conditions are needed: a proxy error page has no Exception member and so does not
        // count as refused, while a refusal may arrive with status 200.
        if (r.status == 200 && !r.refused()) acknowledged << title;
    }
    // Of 20 uploads up to 7 may fail. The bound also keeps the final check from passing on an
    // empty list.
    QVERIFY(acknowledged.size() >= 13);  // all but the few the killed instance was holding
    const Reply tables = call(kTemplatePath, "GetTemplateFontTableList");
    QStringList stored;
    for (const QJsonValue& t : tables.json.toArray())
        stored << t.toObject().value("Title").toString();
    // Checked in one direction only: an upload may have been stored although its answer was lost,
    // and that is no error.
    for (const QString& title : acknowledged) QVERIFY2(stored.contains(title), qPrintable(title));
}

void ScaleOutTest::tlsKeepsForwardSecrecy_data() {
    QTest::addColumn<QString>("cipher");  // empty: whatever TLS 1.3 agrees on
    QTest::addColumn<bool>("accepted");
    QTest::newRow("TLS 1.3") << QString() << true;
    QTest::newRow("ECDHE with AES-GCM") << "ECDHE-RSA-AES128-GCM-SHA256" << true;
    QTest::newRow("ECDHE with ChaCha20") << "ECDHE-RSA-CHACHA20-POLY1305" << true;
    // Key exchange by the certificate's own RSA key: a stolen key would open every recorded
    // session.
    QTest::newRow("RSA with AES128-SHA") << "AES128-SHA" << false;
    QTest::newRow("RSA with AES256-SHA") << "AES256-SHA" << false;
    QTest::newRow("RSA with AES-GCM") << "AES128-GCM-SHA256" << false;
    // This exchange does have forward secrecy, yet it must be refused too: the TLS 1.2 suites
    // accepted above all use authenticated encryption, and CBC does not.
    QTest::newRow("ECDHE with AES-CBC") << "ECDHE-RSA-AES128-SHA" << false;
}

void ScaleOutTest::tlsKeepsForwardSecrecy() {
    QFETCH(QString, cipher);
    QFETCH(bool, accepted);
    QSslConfiguration tls = m_tls;
    if (!cipher.isEmpty()) {
        const QSslCipher only(cipher);
        if (only.isNull()) QSKIP("this TLS library no longer offers the cipher at all");
        // The version is pinned because TLS 1.3 has its own suites; if it were negotiated, the row
        // would say nothing about the cipher under test.
        tls.setProtocol(QSsl::TlsV1_2);
        tls.setCiphers({only});
    } else {
        tls.setProtocol(QSsl::TlsV1_3OrLater);
    }
    QSslSocket socket;
    socket.setSslConfiguration(tls);
    QSignalSpy encrypted(&socket, &QSslSocket::encrypted);
    QSignalSpy gone(&socket, &QSslSocket::disconnected);
    QSignalSpy failed(&socket, &QSslSocket::errorOccurred);
    socket.connectToHostEncrypted(QStringLiteral("localhost"), QUrl(m_base).port());
    // A refused handshake shows up as an error or a disconnect. Waiting for encrypted() alone
    // would cost each refused row the full 10 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!encrypted.isEmpty() || !gone.isEmpty() || !failed.isEmpty(), 10000);
    QCOMPARE(!encrypted.isEmpty(), accepted);
    // keyExchangeMethod() covers the key exchange and not the certificate's signature, so the
    // ECDHE-RSA suites pass this check.
    if (accepted) QVERIFY(!socket.sessionCipher().keyExchangeMethod().startsWith("RSA"));
}

// Reads the reply itself instead of using wait(), because Reply keeps no headers. The comparison
// is exact, so a name followed by a slash and a version fails.
void ScaleOutTest::serverHeaderNamesNoVersion() {
    QNetworkRequest request{QUrl(m_base + QStringLiteral("/healthz"))};
    request.setSslConfiguration(m_tls);
    QNetworkReply* reply = m_nam.get(request);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(30000));
    QCOMPARE(reply->rawHeader("Server"), QByteArray("nginx"));
    reply->deleteLater();
}

QTEST_GUILESS_MAIN(ScaleOutTest)
#include "tst_scaleout.moc"
