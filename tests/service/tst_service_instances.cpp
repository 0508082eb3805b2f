// Several instances of the service on one database, as behind a load balancer: what one does,
// the others see at once. Runs on SQLite (one data folder) and, as its "_pg" twin, on one
// PostgreSQL database.
#include "ServiceFixture.h"

#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTest>

namespace {

const QString kPassword = QStringLiteral("墨池 s3cret");

}  // namespace

class InstancesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { SCRIBORA_INIT_TEST_DATABASE(); }
    void init();
    void cleanup();

    void aLoginOnOneIsValidOnTheOther();
    void aUserRemovedByTheCommandLineIsRefusedByBoth();
    void theThrottleCountsAcrossInstances();
    void instancesStartingTogetherMigrateAndSeedOnce();
    void backupCopiesTheSharedDatabase();
    void aLostDatabaseConnectionIsMadeAgain();

private:
    // The command line on the instances' data folder and database.
    int runCommand(const QStringList& args, QString* output = nullptr);

    std::unique_ptr<ServiceFixture> m_first;
    std::unique_ptr<ServiceFixture> m_second;
};

void InstancesTest::init() {
    m_first = std::make_unique<ServiceFixture>();
    QVERIFY(m_first->ready);
    m_second = ServiceFixture::secondInstance(*m_first);
    QVERIFY(m_second->ready);
    m_first->addUser(QStringLiteral("amy"), kPassword, {QStringLiteral("ManuScriptGen")});
}

void InstancesTest::cleanup() {
    m_second.reset();
    m_first.reset();
}

int InstancesTest::runCommand(const QStringList& args, QString* output) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QStringList all = args + QStringList{QStringLiteral("--data"), m_first->dataDir()};
    if (!m_first->databaseUrl.isEmpty())
        all << QStringLiteral("--database") << m_first->databaseUrl;
    p.start(QStringLiteral(SCRIBORA_SERVICE_BIN), all);
    if (!p.waitForFinished(60000)) return -1;
    if (output) *output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

void InstancesTest::aLoginOnOneIsValidOnTheOther() {
    QNetworkAccessManager nam;  // one cookie jar, sent to either instance
    const HttpReply login = m_first->login(nam, QStringLiteral("amy"), kPassword);
    QVERIFY2(!login.exception(), qPrintable(login.message()));
    // The cookie is the first instance's; hand it to the second as a balancer would.
    const QList<QNetworkCookie> cookies = nam.cookieJar()->cookiesForUrl(QUrl(m_first->base));
    QCOMPARE(cookies.size(), 1);
    nam.cookieJar()->setCookiesFromUrl(cookies, QUrl(m_second->base));
    QVERIFY(m_second->call(nam, kTemplatePath, "GetTemplateFontList").json.isArray());
    // A logout on the second ends the session on the first.
    QCOMPARE(m_second->call(nam, kLoginPath, "Logout").exception(), false);
    nam.cookieJar()->setCookiesFromUrl(cookies, QUrl(m_first->base));
    QCOMPARE(m_first->call(nam, kTemplatePath, "GetTemplateFontList").message(),
             QStringLiteral("未登录或无权使用模板服务"));
}

void InstancesTest::aUserRemovedByTheCommandLineIsRefusedByBoth() {
    QNetworkAccessManager nam;
    QVERIFY(!m_first->login(nam, QStringLiteral("amy"), kPassword).exception());
    const QList<QNetworkCookie> cookies = nam.cookieJar()->cookiesForUrl(QUrl(m_first->base));
    nam.cookieJar()->setCookiesFromUrl(cookies, QUrl(m_second->base));
    QVERIFY(m_second->call(nam, kTemplatePath, "GetTemplateFontList").json.isArray());

    QString output;
    QCOMPARE(runCommand({QStringLiteral("user"), QStringLiteral("remove"), QStringLiteral("amy")},
                        &output),
             0);
    for (ServiceFixture* instance : {m_first.get(), m_second.get()}) {
        QCOMPARE(instance->call(nam, kTemplatePath, "GetTemplateFontList").message(),
                 QStringLiteral("未登录或无权使用模板服务"));
        QNetworkAccessManager fresh;
        QCOMPARE(instance->login(fresh, QStringLiteral("amy"), kPassword).message(),
                 QStringLiteral("用户名或密码错误"));
    }
}

void InstancesTest::theThrottleCountsAcrossInstances() {
    QNetworkAccessManager nam;
    // Five failures in all, spread over both: the pair waits on both.
    for (int i = 0; i < LoginThrottle::kMaxFailures; ++i) {
        ServiceFixture& instance = i % 2 ? *m_second : *m_first;
        QCOMPARE(instance.login(nam, QStringLiteral("amy"), QStringLiteral("guess")).message(),
                 QStringLiteral("用户名或密码错误"));
    }
    for (ServiceFixture* instance : {m_first.get(), m_second.get()})
        QCOMPARE(instance->login(nam, QStringLiteral("amy"), kPassword).message(),
                 QStringLiteral("尝试次数过多，请稍后再试"));
}

void InstancesTest::instancesStartingTogetherMigrateAndSeedOnce() {
    // A database nobody has opened yet, and three instances started at the same moment.
    QTemporaryDir dir;
    const QString databaseUrl = freshTestDatabase();
    QList<QProcess*> instances;
    for (int i = 0; i < 3; ++i) {
        auto* p = new QProcess(this);
        p->setProcessChannelMode(QProcess::MergedChannels);
        QStringList args{QStringLiteral("serve"), QStringLiteral("--listen"),
                         QStringLiteral("127.0.0.1:0"), QStringLiteral("--data"),
                         dir.path() + QStringLiteral("/data")};
        if (!databaseUrl.isEmpty()) args << QStringLiteral("--database") << databaseUrl;
        instances.append(p);
        p->start(QStringLiteral(SCRIBORA_SERVICE_BIN), args);
    }
    const auto stopAll = qScopeGuard([&] {
        for (QProcess* p : instances) {
            p->terminate();
            if (!p->waitForFinished(10000)) p->kill();
            p->waitForFinished(10000);
            delete p;
        }
    });
    for (QProcess* p : instances) {
        QVERIFY(p->waitForStarted());
        QByteArray output;
        QTRY_VERIFY2_WITH_TIMEOUT(
            (output += p->readAll()).contains("listening on") || p->state() != QProcess::Running,
            "an instance neither listens nor ends", 60000);
        QVERIFY2(output.contains("listening on"), output.constData());
    }
    ServiceContext context(dir.path() + QStringLiteral("/data"), databaseUrl);
    QVERIFY2(context.isReady(), qPrintable(context.errorText()));
    QCOMPARE(context.database().schemaVersion(), Database::latestSchemaVersion());
    QCOMPARE(context.templates().list().size(), 1);  // one sample, not one per instance
    QCOMPARE(context.catalogue().tableRevisionCount(QStringLiteral("GB2312")), 0);
}

void InstancesTest::backupCopiesTheSharedDatabase() {
    QTemporaryDir out;
    const QString target = out.path() + QStringLiteral("/copy");
    QString output;
    QCOMPARE(runCommand({QStringLiteral("backup"), target}, &output), 0);
    // SQLite: a database file; PostgreSQL: pg_dump's custom format, which pg_restore reads.
    QFile copy(target + (m_first->databaseUrl.isEmpty()
                             ? QStringLiteral("/scribora-service.sqlite")
                             : QStringLiteral("/scribora-service.pgdump")));
    QVERIFY2(copy.open(QIODevice::ReadOnly), qPrintable(output));
    const QByteArray head = copy.read(16);
    QVERIFY2(head.startsWith(m_first->databaseUrl.isEmpty() ? "SQLite format 3" : "PGDMP"),
             head.constData());
    QCOMPARE(copy.permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    // The sample template comes along, and with it what its pages are made from.
    if (m_first->databaseUrl.isEmpty()) {
        ServiceContext copied(target);
        QVERIFY2(copied.isReady(), qPrintable(copied.errorText()));
        const QList<StoredTemplate> templates = copied.templates().list();
        QCOMPARE(templates.size(), 1);
        QVERIFY(!copied.templates().tableText(templates.first().uid)->isEmpty());
    }
}

void InstancesTest::aLostDatabaseConnectionIsMadeAgain() {
    if (m_first->databaseUrl.isEmpty()) QSKIP("SQLite has no connection to lose");
    QNetworkAccessManager nam;
    QVERIFY(!m_first->login(nam, QStringLiteral("amy"), kPassword).exception());
    QVERIFY(m_first->call(nam, kTemplatePath, "GetTemplateFontList").json.isArray());
    // As a server restart would: every connection of the first instance ends.
    QSqlQuery backend(m_first->context->database().connection());
    QVERIFY(backend.exec("SELECT pg_backend_pid()") && backend.next());
    const qint64 pid = backend.value(0).toLongLong();
    QVERIFY(PostgresServer::shared().terminateBackend(pid));
    // The call that finds it lost fails; the ones after it are answered again.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^scribora-service: database")));
    m_first->call(nam, kTemplatePath, "GetTemplateFontList");
    QVERIFY(m_first->call(nam, kTemplatePath, "GetTemplateFontList").json.isArray());
}

QTEST_GUILESS_MAIN(InstancesTest)
#include "tst_service_instances.moc"
