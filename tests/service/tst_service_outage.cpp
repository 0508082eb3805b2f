// The service while its database is frozen or never answers: it keeps answering at once, says
// the database is away (never that a password is wrong), and works again once the database
// answers. The real scribora-service process, on this executable's own PostgreSQL server.
#include "ServiceFixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QUrl>

namespace {

const QString kPassword = QStringLiteral("墨池 s3cret");
// Replies are compared with this text and the next one as a whole, so a change of wording in the
// service has to be made here too.
const QString kUnavailable = QStringLiteral("服务暂时不可用，请稍后再试");
const QString kBadCredentials = QStringLiteral("用户名或密码错误");

// Loose: the figure that matters, milliseconds, is the benchmark's.
constexpr qint64 kPromptMs = 3000;

// The time runs from just before the request is sent until the reply has been waited for, so it is
// what a caller would feel.
struct Timed {
    HttpReply reply;
    qint64 ms = 0;
};

}  // namespace

// Qt Test runs both cases on one object, so the data folder, the cookies and the process object
// outlive a case. A case sets m_base through startService before it uses call or login, and
// cleanup stops the process so that the next case can start it again.
class OutageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup();

    void aFrozenDatabaseNeverHoldsUpTheService();
    void aServerThatNeverAnswersFailsTheStartSoon();

private:
    // Starts serve with extra arguments; its base URL, or empty when it does not listen.
    QString startService(const QStringList& extra);
    // A given retryAfter receives the raw header, empty when the reply has none.
    Timed get(const QString& url, QByteArray* retryAfter = nullptr);
    Timed call(const char* path, const QString& method, const QJsonObject& params = {});
    Timed login(const QString& password);

    // Declared before m_service and so destroyed after it: the folder outlives the process that
    // works in it.
    QTemporaryDir m_dir;
    QProcess m_service;
    QString m_base;
    QByteArray m_errors;          // what a service that did not listen said
    QNetworkAccessManager m_nam;  // keeps the session cookie
};

void OutageTest::cleanup() {
    // Whatever failed, later cases and executables need the server running.
    if (!PostgresServer::shared().binariesMissing()) PostgresServer::shared().thaw();
    if (m_service.state() != QProcess::NotRunning) {
        // Ten seconds to end by itself, then a kill. The second wait covers the kill, because a
        // QProcess that is still running cannot be started again; after a normal end it returns at
        // once.
        m_service.terminate();
        if (!m_service.waitForFinished(10000)) m_service.kill();
        m_service.waitForFinished(10000);
    }
}

QString OutageTest::startService(const QStringList& extra) {
    const QString fonts = m_dir.path() + QStringLiteral("/system-fonts");
    QDir().mkpath(fonts);
    QFile font(fonts + QStringLiteral("/NotoSansCJK-Regular.ttc"));
    if (font.open(QIODevice::WriteOnly)) font.write(ServiceFixture::standInFontBytes());
    font.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SCRIBORA_SERVICE_FONT_DIR"), fonts);
    // A URL in the tester's own environment must not compete with the database named in extra.
    env.remove(QStringLiteral("SCRIBORA_DATABASE_URL"));
    m_service.setProcessEnvironment(env);
    // Port 0 lets the system pick a free port, so the address has to be read from the output
    // below.
    m_service.start(QStringLiteral(SCRIBORA_SERVICE_BIN),
                    QStringList{QStringLiteral("serve"), QStringLiteral("--listen"),
                                QStringLiteral("127.0.0.1:0"), QStringLiteral("--data"),
                                m_dir.path() + QStringLiteral("/data")} +
                        extra);
    if (!m_service.waitForStarted()) return {};
    QByteArray output;
    const QRegularExpression listening(QStringLiteral("listening on (http://[0-9.:]+)/"));
    QElapsedTimer clock;
    clock.start();
    // Ends early when the process exits. The state is tested only here, so what it printed just
    // before exiting is still searched once.
    while (clock.elapsed() < 60000 && m_service.state() == QProcess::Running) {
        m_service.waitForReadyRead(200);
        output += m_service.readAllStandardOutput();
        const QRegularExpressionMatch match = listening.match(QString::fromUtf8(output));
        if (match.hasMatch()) return match.captured(1);
    }
    m_errors = m_service.readAllStandardError();
    qWarning("service did not listen: %s%s", output.constData(), m_errors.constData());
    return {};
}

Timed OutageTest::get(const QString& url, QByteArray* retryAfter) {
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(20000);  // a hang fails the case rather than the run
    QElapsedTimer clock;
    clock.start();
    QNetworkReply* reply = m_nam.get(request);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // Longer than the transfer time-out, so a silent service ends in a finished reply with an
    // error before this wait gives up.
    finished.wait(30000);
    if (retryAfter) *retryAfter = reply->rawHeader("Retry-After");
    Timed out{ServiceFixture::wait(reply), 0};
    out.ms = clock.elapsed();
    return out;
}

Timed OutageTest::call(const char* path, const QString& method, const QJsonObject& params) {
    QNetworkRequest request{QUrl(m_base + QLatin1String(path))};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(20000);
    const QJsonObject body{{QStringLiteral("Method"), method},
                           {QStringLiteral("AppKey"), QLatin1String(kAppKey)},
                           {QStringLiteral("Params"), params}};
    QElapsedTimer clock;
    clock.start();
    Timed out{ServiceFixture::wait(
                  m_nam.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact))),
              0};
    out.ms = clock.elapsed();
    return out;
}

// Only the password varies; the account amy must already exist. A successful login leaves its
// cookie in m_nam, which the later calls send along.
Timed OutageTest::login(const QString& password) {
    return call(kLoginPath, QStringLiteral("Login"),
                {{QStringLiteral("Uid"), QStringLiteral("amy")},
                 {QStringLiteral("Pwd"), password},
                 {QStringLiteral("DiskSn"), QStringLiteral("DISK")},
                 {QStringLiteral("PlatformId"), 1},
                 {QStringLiteral("ClientVersion"), QStringLiteral("1.0.0")}});
}

void OutageTest::aFrozenDatabaseNeverHoldsUpTheService() {
    PostgresServer& server = PostgresServer::shared();
    if (server.binariesMissing()) QSKIP(qPrintable(server.error()));
    QVERIFY2(server.error().isEmpty(), qPrintable(server.error()));
    const QString url = server.createDatabase();
    QVERIFY(!url.isEmpty());
    // The URL from a file, password and all (the test server trusts every login, so any
    // password passes): the password never on the command line.
    QUrl withPassword(url);
    withPassword.setPassword(QStringLiteral("secret-of-the-file"));
    const QString urlFile = m_dir.path() + QStringLiteral("/database-url");
    {
        // The block closes the file, so its content is on disk before the service starts and reads
        // it.
        QFile file(urlFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(withPassword.toString().toUtf8() + "\n");
    }
    m_base = startService({QStringLiteral("--database-file"), urlFile});
    QVERIFY(!m_base.isEmpty());
    {
        // Set after the service took its copy of the environment, so it applies to this process,
        // which hashes the password below, and not to the running service.
        qputenv("SCRIBORA_SERVICE_FAST_HASH", "1");
        // A second context on the service's own folder and database adds the account while the
        // service runs. It is gone by the end of the block, before the freeze.
        ServiceContext context(m_dir.path() + QStringLiteral("/data"), url);
        QVERIFY2(context.isReady(), qPrintable(context.errorText()));
        Account amy;
        amy.uid = QStringLiteral("amy");
        amy.name = QStringLiteral("Amy");
        amy.funcMenus = {QStringLiteral("ManuScriptGen")};
        amy.passwordHash = PasswordHasher::hash(kPassword);
        QVERIFY(context.accounts().add(amy).ok());
    }
    QVERIFY2(!login(kPassword).reply.exception(), "no login before the freeze");
    const HttpReply templates = call(kTemplatePath, QStringLiteral("GetTemplateParamList")).reply;
    QVERIFY(templates.json.isArray() && !templates.json.toArray().isEmpty());
    const QString viewer =
        templates.json.toArray().first().toObject().value(QLatin1String("TemplateUrl")).toString();
    QCOMPARE(get(viewer).reply.status, 200);
    const HttpReply healthy = get(m_base + QStringLiteral("/healthz")).reply;
    QCOMPARE(healthy.status, 200);
    QCOMPARE(healthy.object().value(QLatin1String("database")).toString(), QStringLiteral("ok"));

    QVERIFY(server.freeze());
    // A failing check returns from the case at once, and the server is thawed even then. After a
    // pass this is a repeat of the thaw below.
    const auto thaw = qScopeGuard([&server] { server.thaw(); });
    // Each of these has to be seen once, not in every round, since the first rounds may still get
    // an ordinary answer. Promptness and the absence of the bad password message are checked in
    // every round.
    bool healthSaidDown = false, loginSaidAway = false, callSaidAway = false, pageSaidAway = false;
    QElapsedTimer frozen;
    frozen.start();
    // A round is four requests of under 3000 ms each and a pause of 250 ms, so a last round begun
    // just before 15000 ms ends by about 27 seconds.
    while (frozen.elapsed() < 15000) {
        const Timed health = get(m_base + QStringLiteral("/healthz"));
        QVERIFY2(health.ms < kPromptMs, qPrintable(QString::number(health.ms)));
        QCOMPARE(health.reply.object().value(QLatin1String("service")).toString(),
                 QStringLiteral("scribora-service"));
        if (health.reply.status == 503) {
            QCOMPARE(health.reply.object().value(QLatin1String("database")).toString(),
                     QStringLiteral("down"));
            QCOMPARE(health.reply.object().value(QLatin1String("status")).toString(),
                     QStringLiteral("degraded"));
            healthSaidDown = true;
        }
        const Timed attempt = login(kPassword);
        QVERIFY2(attempt.ms < kPromptMs, qPrintable(QString::number(attempt.ms)));
        QVERIFY2(attempt.reply.message() != kBadCredentials,
                 "a frozen database is no bad password");
        loginSaidAway = loginSaidAway || attempt.reply.message() == kUnavailable;
        const Timed list = call(kTemplatePath, QStringLiteral("GetTemplateParamList"));
        QVERIFY2(list.ms < kPromptMs, qPrintable(QString::number(list.ms)));
        callSaidAway = callSaidAway || list.reply.message() == kUnavailable;
        QByteArray retryAfter;
        const Timed page = get(viewer, &retryAfter);
        QVERIFY2(page.ms < kPromptMs, qPrintable(QString::number(page.ms)));
        pageSaidAway = pageSaidAway || (page.reply.status == 503 && !retryAfter.isEmpty());
        QTest::qWait(250);
    }
    QVERIFY(healthSaidDown);
    QVERIFY(loginSaidAway);
    QVERIFY(callSaidAway);
    QVERIFY(pageSaidAway);

    QVERIFY(server.thaw());
    // The macro evaluates its expression anew on each try, so every try sends a fresh request
    // until the service has found its database again.
    QTRY_VERIFY_WITH_TIMEOUT(get(m_base + QStringLiteral("/healthz")).reply.status == 200, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!login(kPassword).reply.exception(), 30000);
    QVERIFY(call(kTemplatePath, QStringLiteral("GetTemplateParamList")).reply.json.isArray());
    QCOMPARE(get(viewer).reply.status, 200);
    // Shows that the service does answer a wrong password with this very text, without which the
    // comparison during the freeze would prove nothing.
    QCOMPARE(login(QStringLiteral("wrong")).reply.message(), kBadCredentials);
}

void OutageTest::aServerThatNeverAnswersFailsTheStartSoon() {
    // Takes connections and says nothing, as a frozen server or a wrong port might.
    QTcpServer silent;
    // The system completes the handshake for a listening socket, and nothing here ever writes to
    // it, so the service connects and then waits in vain.
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    QElapsedTimer clock;
    clock.start();
    m_base = startService(
        {QStringLiteral("--database"),
         QStringLiteral("postgresql://scribora@127.0.0.1:%1/scribora").arg(silent.serverPort())});
    QVERIFY(m_base.isEmpty());
    // waitForFinished returns false for a process that has already ended, so the state is asked
    // first.
    QVERIFY(m_service.state() == QProcess::NotRunning || m_service.waitForFinished(20000));
    // Had the service hung, startService would have returned empty only after its 60 seconds; this
    // limit tells a prompt refusal from that.
    QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(m_service.exitCode() != 0);
    const QString error = QString::fromUtf8(m_errors);
    // The second fragment starts at the unit, which leaves the number of seconds in the message
    // free to change.
    QVERIFY2(error.contains(QStringLiteral("无法打开数据库")) &&
                 error.contains(QStringLiteral("秒内没有应答")),
             qPrintable(error));
}

QTEST_GUILESS_MAIN(OutageTest)
#include "tst_service_outage.moc"
