// The scribora-service command line, run as a process: account, font and table commands,
// their errors, and serve/ping.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <sys/prctl.h>

#include <csignal>

namespace {

struct Run {
    int code = -1;
    QString out, err;
};

}  // namespace

class CliTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void userLifecycle();
    void passwordNeverOnCommandLine();
    void dataIsPrivate_data();
    void dataIsPrivate();
    void errors_data();
    void errors();
    void databasePasswordIsNeverShown_data();
    void databasePasswordIsNeverShown();
    void tableAdd();
    void fontAdd();
    void serveAndPing();
    void backupWhileServing();

private:
    Run run(const QStringList& args, const QByteArray& input = {});
    QString data() const { return m_dir->path() + QStringLiteral("/data"); }
    QString file(const QString& name, const QByteArray& content);
    // A font file's bytes as the data folder's database holds them.
    QByteArray storedFont(const QString& fileName);
    // Starts serve on the data folder with extra arguments; the service ends with the test.
    void startService(QProcess& service, const QStringList& extra);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void CliTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

Run CliTest::run(const QStringList& args, const QByteArray& input) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SCRIBORA_SERVICE_FAST_HASH"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(SCRIBORA_SERVICE_BIN), args);
    if (!p.waitForStarted()) return {};
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

QString CliTest::file(const QString& name, const QByteArray& content) {
    const QString path = m_dir->path() + u'/' + name;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(content);
    return path;
}

void CliTest::userLifecycle() {
    Run r = run({"user", "add", "amy", "--data", data(), "--name", "王 艾米", "--title", "设计师",
                 "--dept", "字库部", "--menus", "TextManager,ManuScriptGen", "--password-stdin"},
                "  first pw  \n");
    QCOMPARE(r.code, 0);
    QVERIFY(r.err.isEmpty());
    r = run({"user", "add", "demo", "--data", data(), "--name", "演示", "--menus", "all",
             "--password-stdin"},
            "pw");
    QCOMPARE(r.code, 0);
    r = run({"user", "list", "--data", data()});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QStringLiteral("amy\t王 艾米\tTextManager,ManuScriptGen\n"
                                   "demo\t演示\tTextManager,PersonnelAssignment,ManuScriptGen\n"));
    QCOMPARE(run({"user", "passwd", "amy", "--data", data(), "--password-stdin"}, "second\n").code,
             0);
    QCOMPARE(run({"user", "remove", "demo", "--data", data()}).code, 0);
    QCOMPARE(run({"user", "list", "--data", data()}).out.count(u'\n'), 1);
    // The database never holds a password in the clear.
    QFile db(data() + QStringLiteral("/scribora-service.sqlite"));
    QVERIFY(db.open(QIODevice::ReadOnly));
    const QByteArray bytes = db.readAll();
    QVERIFY(!bytes.contains("first pw"));
    QVERIFY(!bytes.contains("second"));
}

void CliTest::passwordNeverOnCommandLine() {
    const Run r = run({"user", "add", "amy", "--data", data(), "--name", "A", "--menus", "all"});
    QCOMPARE(r.code, 2);
    QCOMPARE(r.err, QStringLiteral("错误：请用 --password-stdin 从标准输入提供密码\n"));
}

void CliTest::dataIsPrivate_data() {
    QTest::addColumn<bool>("existing");
    QTest::newRow("new folder") << false;
    QTest::newRow("existing world-readable folder and database") << true;
}

void CliTest::dataIsPrivate() {
    QFETCH(bool, existing);
    const QFile::Permissions everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                        QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                        QFile::ExeOther;
    const QString database = data() + QStringLiteral("/scribora-service.sqlite");
    if (existing) {
        QVERIFY(QDir().mkpath(data()));
        QVERIFY(QFile::setPermissions(data(), everyone));
        QFile f(database);
        QVERIFY(f.open(QIODevice::WriteOnly,
                       everyone & ~(QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther)));
    }
    QCOMPARE(run({"user", "add", "amy", "--data", data(), "--name", "A", "--menus", "all",
                  "--password-stdin"},
                 "pw\n")
                 .code,
             0);
    // Password hashes: nobody but the owner may read them.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(QFileInfo(data()).permissions() & others, QFile::Permissions());
    QCOMPARE(QFileInfo(database).permissions() & others, QFile::Permissions());
    QVERIFY(QFileInfo(database).permissions() & QFile::WriteOwner);
}

void CliTest::errors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("error");
    const QString d = QStringLiteral("@DATA@");
    QTest::newRow("no command")
        << QStringList{"frobnicate"} << QByteArray()
        << "错误：未知的命令：frobnicate（用 scribora-service help 查看用法）";
    QTest::newRow("no data folder")
        << QStringList{"user", "list"} << QByteArray() << "错误：缺少 --data DIR（数据文件夹）";
    // Nothing can be created under a file: the account must not land anywhere else.
    QTest::newRow("impossible data folder")
        << QStringList{"user",   "add", "erin",    "--data", "/dev/null/x",
                       "--name", "E",   "--menus", "all",    "--password-stdin"}
        << QByteArray("pw") << "错误：无法创建数据文件夹：/dev/null/x";
    QTest::newRow("unknown option") << QStringList{"user", "list", "--data", d, "--bogus"}
                                    << QByteArray() << "错误：Unknown option 'bogus'.";
    QTest::newRow("unknown menu") << QStringList{"user",
                                                 "add",
                                                 "x",
                                                 "--data",
                                                 d,
                                                 "--name",
                                                 "X",
                                                 "--menus",
                                                 "TextManager,Admin",
                                                 "--password-stdin"}
                                  << QByteArray("pw")
                                  << "错误：未知的菜单标识“Admin”（可用：TextManager, "
                                     "PersonnelAssignment, ManuScriptGen, TemplateAdmin 或 all）";
    QTest::newRow("empty password")
        << QStringList{"user",   "add", "x",       "--data", d,
                       "--name", "X",   "--menus", "all",    "--password-stdin"}
        << QByteArray("   \n") << "错误：标准输入没有读到密码";
    QTest::newRow("missing name") << QStringList{"user", "add",     "x",   "--data",
                                                 d,      "--menus", "all", "--password-stdin"}
                                  << QByteArray("pw") << "错误：缺少 --name NAME";
    QTest::newRow("passwd unknown user")
        << QStringList{"user", "passwd", "ghost", "--data", d, "--password-stdin"}
        << QByteArray("pw") << "错误：用户“ghost”不存在";
    QTest::newRow("remove unknown user") << QStringList{"user", "remove", "ghost", "--data", d}
                                         << QByteArray() << "错误：用户“ghost”不存在";
    QTest::newRow("font file missing")
        << QStringList{"font", "add", "Name", "/nonexistent/x.ttf", "--data", d} << QByteArray()
        << "错误：找不到字体文件：/nonexistent/x.ttf";
    QTest::newRow("table file missing")
        << QStringList{"table", "add", "/nonexistent/t.txt", "--data", d} << QByteArray()
        << "错误：无法读取字符表文件：/nonexistent/t.txt";
    QTest::newRow("bad listen address")
        << QStringList{"serve", "--data", d, "--listen", "nowhere"} << QByteArray()
        << "错误：--listen 应为 地址:端口，例如 127.0.0.1:8790";
    QTest::newRow("not a database url")
        << QStringList{"user", "list", "--data", d, "--database", "mysql://amy@db/scribora"}
        << QByteArray() << "错误：无效的数据库地址（应为 postgresql://用户@主机:端口/数据库）";
    QTest::newRow("database url without a name")
        << QStringList{"user", "list", "--data", d, "--database", "postgresql://amy@db:5432/"}
        << QByteArray() << "错误：数据库地址缺少数据库名（…/数据库名）";
    QTest::newRow("database url with an unknown parameter")
        << QStringList{"user", "list",       "--data",
                       d,      "--database", "postgresql://amy@db/scribora?service=x"}
        << QByteArray() << "错误：数据库地址不支持参数 service（可用：host、sslmode）";
    QTest::newRow("database url parameter that would add another")
        << QStringList{"user",       "list",
                       "--data",     d,
                       "--database", "postgresql://amy@db/scribora?sslmode=disable%20host%3Devil"}
        << QByteArray() << "错误：数据库地址的参数 sslmode 的值无效";
    QTest::newRow("database password on the command line")
        << QStringList{"user", "list",       "--data",
                       d,      "--database", "postgresql://amy:TopSecret@127.0.0.1:1/scribora"}
        << QByteArray()
        << "错误：--database 的地址不能含密码（命令行对本机所有用户可见）；"
           "请把地址写进只有所有者可读的文件并用 --database-file 指定，"
           "或放进环境变量 SCRIBORA_DATABASE_URL，或把密码放进 ~/.pgpass";
    QTest::newRow("database file missing")
        << QStringList{"user", "list", "--data", d, "--database-file", "/nonexistent/url"}
        << QByteArray()
        << "错误：无法读取数据库地址文件 /nonexistent/url：No such file or directory";
    QTest::newRow("database file empty")
        << QStringList{"user", "list", "--data", d, "--database-file", "/dev/null"} << QByteArray()
        << "错误：数据库地址文件 /dev/null 的第一行是空的";
    QTest::newRow("both database options")
        << QStringList{"user",
                       "list",
                       "--data",
                       d,
                       "--database",
                       "postgresql://amy@db/x",
                       "--database-file",
                       "/dev/null"}
        << QByteArray() << "错误：--database 与 --database-file 只能给出一个";
    QTest::newRow("ping without service")
        << QStringList{"ping", "--url", "http://127.0.0.1:1/"} << QByteArray()
        << "错误：http://127.0.0.1:1/ 上没有运行 scribora-service";
}

void CliTest::errors() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    args.replaceInStrings(QStringLiteral("@DATA@"), data());
    const Run r = run(args, input);
    QVERIFY(r.code != 0);
    QTEST(r.err.trimmed(), "error");
    QCOMPARE(r.err.count(u'\n'), 1);  // one line
}

void CliTest::databasePasswordIsNeverShown_data() {
    QTest::addColumn<bool>("fromEnvironment");
    QTest::newRow("--database-file") << false;
    QTest::newRow("SCRIBORA_DATABASE_URL") << true;
}

void CliTest::databasePasswordIsNeverShown() {
    // Nothing listens on port 1: the connection is refused and the error names the URL.
    QFETCH(bool, fromEnvironment);
    const QString url = QStringLiteral("postgresql://amy:TopSecret@127.0.0.1:1/scribora");
    QStringList args{"serve", "--data", data()};
    if (fromEnvironment)
        qputenv("SCRIBORA_DATABASE_URL", url.toUtf8());
    else  // the first line, trimmed
        args << "--database-file" << file(QStringLiteral("url"), "  " + url.toUtf8() + " \nmore\n");
    const Run r = run(args);
    qunsetenv("SCRIBORA_DATABASE_URL");
    QVERIFY(r.code != 0);
    QVERIFY2(r.err.startsWith(
                 QStringLiteral("错误：无法打开数据库 postgresql://amy@127.0.0.1:1/scribora：")),
             qPrintable(r.err));
    QVERIFY(!r.err.contains(QStringLiteral("TopSecret")));
    QVERIFY(!r.out.contains(QStringLiteral("TopSecret")));
    QCOMPARE(r.err.count(u'\n'), 1);  // one line
}

void CliTest::tableAdd() {
    // GB18030 without a BOM, UTF-8 with one; the title defaults to the name without extension.
    const QString gb = file(QStringLiteral("常用.v2.txt"), QByteArray("\xD3\xC0\xBA\xCD\r\n"));
    Run r = run({"table", "add", gb, "--data", data()});
    QCOMPARE(r.code, 0);
    QVERIFY(r.out.contains(QStringLiteral("常用.v2")));
    const QString utf8 = file(QStringLiteral("b.txt"), QByteArray("\xEF\xBB\xBF永和"));
    QCOMPARE(run({"table", "add", utf8, "--title", "常用.v2", "--data", data()}).out.trimmed(),
             QStringLiteral("已更新字符表 常用.v2"));
    const QString empty = file(QStringLiteral("empty.txt"), QByteArray(" \n"));
    r = run({"table", "add", empty, "--data", data()});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err.trimmed(), QStringLiteral("错误：字符表文件不含任何字符"));
}

void CliTest::fontAdd() {
    const QString notFont = file(QStringLiteral("fake.ttf"), QByteArray("hello world"));
    Run r = run({"font", "add", "Fake", notFont, "--data", data()});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err.trimmed(),
             QStringLiteral("错误：不是 TrueType/OpenType 字体文件：%1").arg(notFont));
    const QByteArray fontBytes = QByteArray("OTTO") + QByteArray(300 * 1024, 'o');
    const QString font = file(QStringLiteral("mine.otf"), fontBytes);
    r = run({"font", "add", "我的字体", font, "--data", data()});
    QCOMPARE(r.code, 0);
    QCOMPARE(storedFont(QStringLiteral("mine.otf")), fontBytes);
    r = run({"font", "add", "我的字体", font, "--data", data()});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err.trimmed(), QStringLiteral("错误：字体“我的字体”已存在"));
    // A file in the data folder's fonts/, where fonts were once kept, is read and left there.
    const QByteArray ownBytes = QByteArray("true") + QByteArray(60, 'x');
    QVERIFY(QDir().mkpath(data() + QStringLiteral("/fonts")));
    const QString own = data() + QStringLiteral("/fonts/own.ttf");
    {
        QFile f(own);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ownBytes);
    }
    r = run({"font", "add", "自有字体", data() + QStringLiteral("/fonts/../fonts/own.ttf"),
             "--data", data()});
    QCOMPARE(r.code, 0);
    QCOMPARE(storedFont(QStringLiteral("own.ttf")), ownBytes);
    QFile kept(own);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), ownBytes);
}

QByteArray CliTest::storedFont(const QString& fileName) {
    QByteArray bytes;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "check");
        db.setDatabaseName(data() + QStringLiteral("/scribora-service.sqlite"));
        if (!db.open()) return "not opened";
        QSqlQuery q(db);
        q.prepare("SELECT data FROM font_chunks WHERE file_name = ? ORDER BY seq");
        q.addBindValue(fileName);
        if (!q.exec()) return "no query";
        while (q.next()) bytes += q.value(0).toByteArray();
    }
    QSqlDatabase::removeDatabase("check");
    return bytes;
}

void CliTest::startService(QProcess& service, const QStringList& extra) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SCRIBORA_SERVICE_FONT_DIR"), m_dir->path() + "/no-fonts");
    service.setProcessEnvironment(env);
    // A test that crashes must not leave the service behind.
    service.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    service.start(QStringLiteral(SCRIBORA_SERVICE_BIN),
                  QStringList{"serve", "--data", data(), "--listen", "127.0.0.1:0"} + extra);
    QVERIFY(service.waitForStarted());
}

void CliTest::serveAndPing() {
    QProcess service;
    startService(service, {"--public-url", "http://print.example:8080/scribora"});
    QTRY_VERIFY_WITH_TIMEOUT(service.canReadLine(), 20000);
    const QString line = QString::fromUtf8(service.readLine());
    const auto match =
        QRegularExpression(QStringLiteral("listening on (http://127.0.0.1:\\d+/)")).match(line);
    QVERIFY2(match.hasMatch(), qPrintable(line));
    QVERIFY(line.contains(QStringLiteral("public url: http://print.example:8080/scribora/")));
    const Run ping = run({"ping", "--url", match.captured(1)});
    QCOMPARE(ping.code, 0);
    // A second service on the same port is refused with one line.
    const Run second =
        run({"serve", "--data", data(), "--listen", match.captured(1).mid(7).chopped(1)});
    QCOMPARE(second.code, 1);
    QVERIFY(second.err.startsWith(QStringLiteral("错误：无法在 ")));
    // Pinging left a line in the access log; SIGTERM ends the service cleanly.
    service.terminate();
    QVERIFY(service.waitForFinished(10000));
    QCOMPARE(service.exitStatus(), QProcess::NormalExit);
    QCOMPARE(service.exitCode(), 0);
    const QString log = QString::fromUtf8(service.readAllStandardError());
    QVERIFY2(log.contains(QRegularExpression(" 127\\.0\\.0\\.1 - GET /healthz 200 \\d+ms\n")),
             qPrintable(log));
    // Seeding ran without fonts, and the sample template's pages are made when asked for:
    // nothing of them is written to the data folder.
    QVERIFY(QDir(data() + QStringLiteral("/templates"))
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                .isEmpty());
    QVERIFY(QDir(data() + QStringLiteral("/fonts")).isEmpty());
}

void CliTest::backupWhileServing() {
    QCOMPARE(run({"user", "add", "amy", "--data", data(), "--name", "艾米", "--menus", "all",
                  "--password-stdin"},
                 "pw")
                 .code,
             0);
    QProcess service;
    startService(service, {});
    QTRY_VERIFY_WITH_TIMEOUT(service.canReadLine(), 20000);  // seeded and serving

    const QString out = m_dir->path() + QStringLiteral("/copy");
    const Run made = run({"backup", out, "--data", data()});
    QCOMPARE(made.err, QString());
    QCOMPARE(made.code, 0);
    QCOMPARE(QFileInfo(out).permissions() & (QFile::ReadOther | QFile::ReadGroup),
             QFile::Permissions());
    // The copy is a data folder of its own: the user, the tables and the sample template, whose
    // pages its database makes.
    QVERIFY(run({"user", "list", "--data", out}).out.startsWith(u"amy\t艾米"));
    QVERIFY(QFileInfo::exists(out + QStringLiteral("/scribora-service.sqlite")));
    // Never over an earlier backup.
    const Run again = run({"backup", out, "--data", data()});
    QCOMPARE(again.code, 1);
    QVERIFY(again.err.contains(QStringLiteral("备份目标已存在")));
    service.terminate();
    QVERIFY(service.waitForFinished(10000));
}

QTEST_GUILESS_MAIN(CliTest)
#include "tst_service_cli.moc"
