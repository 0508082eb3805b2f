/*
 * Implements the scribora-service command line: runServiceCommand picks a subcommand by its first
 * one or two words and hands it the remaining arguments. Each subcommand parses them into a Parsed
 * and returns an exit code, with errors written to stderr by fail and results to stdout. Those
 * that work on a data folder get their ServiceContext from openData and hold it until they return.
 * serve is the one that stays, running the event loop; ping opens no data folder and asks a
 * running service over HTTP.
 */
#include "Commands.h"

#include "ExitCode.h"
#include "TxtFileReaderWriter.h"
#include "auth/PasswordHasher.h"
#include "layout/CharacterTable.h"
#include "server/GracefulShutdown.h"
#include "server/GuardedTcpServer.h"
#include "server/HttpServer.h"
#include "server/Seeder.h"
#include "server/ServiceApi.h"
#include "server/ServiceContext.h"
#include "storage/Backup.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTextStream>
#include <QTimer>
#include <QUrl>
#include <optional>

#include <cstdio>

namespace {

// "all" gives the three tools; the right to change anyone's template is given by name only.
const QStringList kToolMenus = {QStringLiteral("TextManager"),
                                QStringLiteral("PersonnelAssignment"),
                                QStringLiteral("ManuScriptGen")};
// Built from kToolMenus, which has to stay above it: objects in one source file are initialised in
// the order they are written.
const QStringList kKnownMenus = kToolMenus + QStringList{QStringLiteral("TemplateAdmin")};

// Returns the code it is given, so that a caller can report and leave in one statement.
// ExitFailure is the default; mistakes in the arguments pass ExitUsage.
int fail(const QString& message, int code = ExitFailure) {
    QTextStream(stderr) << "错误：" << message << Qt::endl;
    return code;
}

void say(const QString& message) {
    QTextStream out(stdout);
    out << message << Qt::endl;
}

const char* const kUsage =
    "用法：\n"
    "  scribora-service serve --data DIR [--database-file FILE] [--listen 127.0.0.1:8790]\n"
    "                   [--public-url URL] [--trusted-proxy ADDR]...\n"
    "                   （--trusted-proxy：只信任这些代理转来的 X-Real-IP）\n"
    "  scribora-service user add UID --data DIR --name NAME [--title T] [--dept D]\n"
    "                   --menus TextManager,ManuScriptGen,...|all --password-stdin\n"
    "  scribora-service user passwd UID --data DIR --password-stdin\n"
    "  scribora-service user list --data DIR\n"
    "  scribora-service user remove UID --data DIR\n"
    "  scribora-service font add NAME FILE --data DIR\n"
    "  scribora-service table add FILE [--title T] --data DIR\n"
    "  scribora-service backup OUT --data DIR     （服务运行时也可备份；OUT 不能已存在）\n"
    "  scribora-service ping [--url http://127.0.0.1:8790/]\n"
    "\n"
    "每个带 --data 的命令都可指定数据库：默认用数据文件夹里的 SQLite 文件；\n"
    "  postgresql://用户[:密码]@主机:端口/数据库 则用 PostgreSQL，多个实例可共用一个数据库。\n"
    "  --database-file FILE  从文件的第一行读数据库地址（可含密码；文件应只有所有者可读）\n"
    "  --database URL        不含密码的数据库地址（命令行人人可见，含密码的地址会被拒绝；\n"
    "                        密码可由 ~/.pgpass 或 PGPASSWORD 提供）\n"
    "\n"
    "环境变量：\n"
    "  SCRIBORA_DATABASE_URL       未给 --database 或 --database-file 时使用的数据库地址\n"
    "  SCRIBORA_APP_KEY            调用必须携带的 AppKey（默认与客户端相同）\n"
    "  SCRIBORA_SERVICE_FAST_HASH  设为 1 时新密码用最低的 Argon2id 参数（仅供测试）\n"
    "  SCRIBORA_SERVICE_FONT_DIR   首次启动时查找 Noto CJK 字体的文件夹\n"
    "                              （默认 /usr/share/fonts/opentype/noto）\n";

// kUsage and the quotas' defaults, as ServiceContext::Quotas holds them.
QByteArray usage() {
    // A default-constructed Quotas supplies the numbers, so the help text follows when a default
    // changes. The MiB figure is an integer division and drops any fraction.
    const ServiceContext::Quotas quotas;
    const QString quotaLines = QStringLiteral(
        "  SCRIBORA_QUOTA_TEMPLATES    每位用户最多的模板数（默认 %1）\n"
        "  SCRIBORA_QUOTA_TABLES       每位用户最多上传的字符表数（默认 %2）\n"
        "  SCRIBORA_QUOTA_TABLE_BYTES  每位用户上传的字符表共多少字节（默认 %3，即 %4 MiB）\n");
    return kUsage + quotaLines
                        .arg(QString::number(quotas.templates), QString::number(quotas.tables),
                             QString::number(quotas.tableBytes),
                             QString::number(quotas.tableBytes / (1024 * 1024)))
                        .toUtf8();
}

// Parses options for one subcommand; positional arguments must number exactly `positional`.
struct Parsed {
    // QCommandLineParser cannot be copied, so callers create a Parsed and parse fills it in place.
    QCommandLineParser parser;
    QStringList positional;
    QString error;
};

// On failure p.error holds the text for the user and the caller decides how to leave.
// QCommandLineParser::process would end the program by itself, which is why parse is used below.
bool parse(Parsed& p, const QStringList& args, const QList<QCommandLineOption>& options,
           int positional) {
    // With this mode -data means --data instead of a row of one-letter options.
    p.parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    p.parser.addOptions(options);
    // The parser takes the first entry for the program's name and skips it. The subcommand's
    // arguments no longer hold one, so without this entry the first real argument would be lost.
    if (!p.parser.parse(QStringList{QStringLiteral("scribora-service")} + args)) {
        p.error = p.parser.errorText();
        return false;
    }
    p.positional = p.parser.positionalArguments();
    if (p.positional.size() != positional) {
        p.error = QStringLiteral("参数个数不对");
        return false;
    }
    return true;
}

QCommandLineOption dataOption() {
    // The third argument names a value, which is what makes the option expect one; password-stdin
    // has none and is a mere switch.
    return QCommandLineOption(QStringLiteral("data"), QStringLiteral("数据文件夹"),
                              QStringLiteral("DIR"));
}

QCommandLineOption databaseOption() {
    return QCommandLineOption(QStringLiteral("database"), QStringLiteral("数据库地址"),
                              QStringLiteral("URL"));
}

QCommandLineOption databaseFileOption() {
    return QCommandLineOption(QStringLiteral("database-file"), QStringLiteral("数据库地址文件"),
                              QStringLiteral("FILE"));
}

// The options every command on a data folder takes.
QList<QCommandLineOption> dataOptions(QList<QCommandLineOption> more = {}) {
    return QList<QCommandLineOption>{dataOption(), databaseOption(), databaseFileOption()} + more;
}

// The database URL: --database (never with a password: every user of the machine sees a
// command line), the first line of --database-file, or SCRIBORA_DATABASE_URL; empty for the
// data folder's SQLite file.
Result<QString> databaseUrl(const QCommandLineParser& parser) {
    // An option on the command line wins over the environment variable, and the two options
    // exclude each other, so there is never a silent choice between them. An unreadable file or an
    // empty first line is a failure, not a fall back to SQLite, which would quietly open another
    // database than the one meant.
    const QString option = QStringLiteral("database"), fileOption = QStringLiteral("database-file");
    if (parser.isSet(option) && parser.isSet(fileOption))
        return Failure{QStringLiteral("--database 与 --database-file 只能给出一个")};
    if (parser.isSet(option)) {
        const QString url = parser.value(option);
        if (!QUrl(url).password().isEmpty())
            return Failure{
                QStringLiteral("--database 的地址不能含密码（命令行对本机所有用户可见）；"
                               "请把地址写进只有所有者可读的文件并用 --database-file 指定，"
                               "或放进环境变量 SCRIBORA_DATABASE_URL，或把密码放进 ~/.pgpass")};
        return url;
    }
    if (parser.isSet(fileOption)) {
        const QString path = parser.value(fileOption);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return Failure{
                QStringLiteral("无法读取数据库地址文件 %1：%2").arg(path, file.errorString())};
        // Reads one line of at most 64 KiB, so a wrongly named large file is not loaded whole.
        // Trimming removes the line end, which would otherwise become part of the URL.
        const QString url = QString::fromUtf8(file.readLine(64 * 1024)).trimmed();
        if (url.isEmpty())
            return Failure{QStringLiteral("数据库地址文件 %1 的第一行是空的").arg(path)};
        return url;
    }
    // An unset variable gives an empty string, the same as asking for the default database.
    return qEnvironmentVariable("SCRIBORA_DATABASE_URL");
}

// Opens the data folder named by --data; nothing (after reporting) when that fails.
std::unique_ptr<ServiceContext> openData(const QCommandLineParser& parser, int* exitCode) {
    // exitCode is written only on failure, so callers may read it only when they get nothing back.
    // A missing folder name or a bad database option counts as a usage error; a context that does
    // not become ready is an ordinary failure.
    const QString dir = parser.value(QStringLiteral("data"));
    if (dir.isEmpty()) {
        *exitCode = fail(QStringLiteral("缺少 --data DIR（数据文件夹）"), ExitUsage);
        return nullptr;
    }
    const Result<QString> database = databaseUrl(parser);
    if (!database.ok()) {
        *exitCode = fail(database.error(), ExitUsage);
        return nullptr;
    }
    auto context = std::make_unique<ServiceContext>(dir, *database);
    if (!context->isReady()) {
        *exitCode = fail(context->errorText());
        return nullptr;
    }
    return context;
}

// One line from standard input, trimmed the way the client trims what the user types.
bool readPassword(QString* password) {
    // Further lines are ignored. A line of nothing but blanks is empty after trimming and counts
    // as no password. userAdd and userPasswd both read through here, so they trim alike.
    QTextStream in(stdin);
    *password = in.readLine().trimmed();
    return !password->isEmpty();
}

bool parseListen(const QString& text, QHostAddress* address, quint16* port) {
    // The last colon separates the port, because an IPv6 address has colons of its own: [::1]:8790
    // gives host ::1 and port 8790. A text without a colon, or with nothing before it, is refused.
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0) return false;
    QString host = text.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']')) host = host.mid(1, host.size() - 2);
    bool ok = false;
    const uint p = text.mid(colon + 1).toUInt(&ok);
    // Port 0 passes. The system then picks a free port, and serve takes the real number from the
    // socket.
    if (!ok || p > 65535) return false;
    // QHostAddress reads numeric addresses and looks up no names, so localhost is translated here
    // and other host names are refused.
    if (host == QLatin1String("localhost")) host = QStringLiteral("127.0.0.1");
    if (!address->setAddress(host)) return false;
    *port = quint16(p);
    return true;
}

// Works in a fixed order: check the options, open the data, bring the stored data up to date,
// listen, then enter the event loop. The locals are destroyed in reverse, so the shutdown helper
// goes before the server its callback refers to, and the server before the context it works on.
int serve(const QStringList& args) {
    Parsed p;
    const QCommandLineOption listen(QStringLiteral("listen"), QString(), QStringLiteral("ADDR"),
                                    QStringLiteral("127.0.0.1:8790"));
    const QCommandLineOption publicUrl(QStringLiteral("public-url"), QString(),
                                       QStringLiteral("URL"));
    const QCommandLineOption trustedProxy(QStringLiteral("trusted-proxy"), QString(),
                                          QStringLiteral("ADDR"));
    if (!parse(p, args, dataOptions({listen, publicUrl, trustedProxy}), 0))
        return fail(p.error, ExitUsage);
    QList<QHostAddress> proxies;
    for (const QString& text : p.parser.values(trustedProxy)) {
        // A text that is not an IP address gives a null address. Stopping here keeps a mistyped
        // proxy from being dropped unnoticed.
        const QHostAddress proxy(text);
        if (proxy.isNull())
            return fail(QStringLiteral("--trusted-proxy 应为 IP 地址：%1").arg(text), ExitUsage);
        proxies.append(proxy);
    }
    int code = 0;
    auto context = openData(p.parser, &code);
    if (!context) return code;

    QHostAddress address;
    quint16 port = 0;
    if (!parseListen(p.parser.value(listen), &address, &port))
        return fail(QStringLiteral("--listen 应为 地址:端口，例如 127.0.0.1:8790"), ExitUsage);

    // These three steps change stored data and finish before the socket opens, so no call can meet
    // them half done. Failed seeding ends the start.
    const Result<void> seeded = seedIfNew(*context);
    if (!seeded.ok()) return fail(QStringLiteral("初始化数据失败：") + seeded.error());
    moveFontFilesIntoDatabase(*context);
    context->folder().recoverInterruptedWrites();
    // From here on a slow or lost database must not hold up the answers.
    context->database().guardWhileServing();

    HttpServer server(*context);
    // The TCP server is a child of the HTTP server and is deleted with it, also on the early
    // return below.
    auto* tcp = new GuardedTcpServer(&server);
    if (!tcp->listen(address, port))
        return fail(
            QStringLiteral("无法在 %1 上监听：%2").arg(p.parser.value(listen), tcp->errorString()));
    // Connections are handled by the event loop, which starts at the end of this function, so the
    // settings that follow are in place before the first call is answered.
    server.listen(tcp);
    server.setAccessLogEnabled(true);
    server.setTrustedProxies(proxies);
    GracefulShutdown shutdown(tcp, tcp);
    shutdown.setInFlight([&server] { return server.hasCallsInFlight(); });

    // An IPv6 address needs brackets in a URL, or its colons would run into the port.
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? u'[' + address.toString() + u']'
                             : address.toString();
    const bool anyAddress = address == QHostAddress::Any || address == QHostAddress::AnyIPv4 ||
                            address == QHostAddress::AnyIPv6;
    const QString listenUrl = QStringLiteral("http://%1:%2/")
                                  .arg(anyAddress ? QStringLiteral("127.0.0.1") : host)
                                  .arg(tcp->serverPort());
    // Without --public-url the listening URL is used. It is known only now, since the port may
    // have been chosen by the system.
    context->setPublicUrl(p.parser.isSet(publicUrl) ? p.parser.value(publicUrl) : listenUrl);
    say(QStringLiteral("scribora-service listening on %1 (data: %2, database: %3, public url: %4)")
            .arg(listenUrl, context->folder().root(), context->database().url().displayText(),
                 context->publicUrl()));
    return QCoreApplication::exec();
}

// Compared with QString::size, which counts UTF-16 units: a character outside the basic plane
// counts as two.
constexpr qsizetype kMaxUserIdCharacters = 128;

// Checks a new user's ID. Inner spaces are allowed, outer ones are not. Control characters are
// refused, tabs and newlines among them, which would break the tab-separated lines userList
// prints.
bool validUid(const QString& uid) {
    if (uid.isEmpty() || uid != uid.trimmed() || uid.size() > kMaxUserIdCharacters) return false;
    for (QChar c : uid)
        if (c.category() == QChar::Other_Control) return false;
    return true;
}

// Checks all the arguments before it opens the data folder and asks for the password only when the
// uid is free, so a mistake costs no typing and leaves nothing behind.
int userAdd(const QStringList& args) {
    Parsed p;
    const QCommandLineOption name(QStringLiteral("name"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption title(QStringLiteral("title"), QString(), QStringLiteral("T"));
    const QCommandLineOption dept(QStringLiteral("dept"), QString(), QStringLiteral("D"));
    const QCommandLineOption role(QStringLiteral("role-guid"), QString(), QStringLiteral("G"));
    const QCommandLineOption menus(QStringLiteral("menus"), QString(), QStringLiteral("LIST"));
    const QCommandLineOption stdinPwd(QStringLiteral("password-stdin"));
    if (!parse(p, args, dataOptions({name, title, dept, role, menus, stdinPwd}), 1))
        return fail(p.error, ExitUsage);
    const QString uid = p.positional.at(0);
    if (!validUid(uid))
        return fail(QStringLiteral("用户 ID 不能为空、不能以空白开头或结尾、不能超过 %1 个字符")
                        .arg(kMaxUserIdCharacters),
                    ExitUsage);
    if (p.parser.value(name).isEmpty()) return fail(QStringLiteral("缺少 --name NAME"), ExitUsage);
    // The password is not accepted as an argument, where other users of the machine could see it;
    // the switch makes reading standard input explicit.
    if (!p.parser.isSet(stdinPwd))
        return fail(QStringLiteral("请用 --password-stdin 从标准输入提供密码"), ExitUsage);
    // Empty parts are skipped and blanks around a name are trimmed. Without --menus the list stays
    // empty and the account is created with no menus.
    QStringList menuList;
    for (const QString& m : p.parser.value(menus).split(u',', Qt::SkipEmptyParts)) {
        const QString item = m.trimmed();
        if (item == QLatin1String("all")) {
            menuList += kToolMenus;
        } else if (kKnownMenus.contains(item)) {
            menuList += item;
        } else {
            return fail(QStringLiteral("未知的菜单标识“%1”（可用：%2 或 all）")
                            .arg(item, kKnownMenus.join(QStringLiteral(", "))),
                        ExitUsage);
        }
    }
    // all,TextManager names TextManager twice and ends up with the three tools; all,TemplateAdmin
    // gives four entries.
    menuList.removeDuplicates();
    int code = 0;
    auto context = openData(p.parser, &code);
    if (!context) return code;
    if (context->accounts().find(uid)) return fail(QStringLiteral("用户“%1”已存在").arg(uid));

    QString password;
    if (!readPassword(&password)) return fail(QStringLiteral("标准输入没有读到密码"));
    Account a;
    a.uid = uid;
    a.name = p.parser.value(name);
    a.title = p.parser.value(title);
    a.dept = p.parser.value(dept);
    a.roleGuid = p.parser.value(role);
    a.funcMenus = menuList;
    // Only the encoded hash goes into the account. An empty result means hashing failed and must
    // not be stored, as no password would ever match it.
    a.passwordHash = PasswordHasher::hash(password);
    if (a.passwordHash.isEmpty()) return fail(QStringLiteral("无法计算密码散列"));
    const Result<void> added = context->accounts().add(a);
    // The earlier lookup serves to report a taken uid before the password is read; whether the
    // account was really stored is known only from this result.
    if (!added.ok()) return fail(added.error());
    say(QStringLiteral("已创建用户 %1（菜单：%2）").arg(uid, menuList.join(u',')));
    return ExitOk;
}

// Replaces the stored hash of an existing user. The uid is looked up first, so an unknown one is
// reported before any password is read or hashed.
int userPasswd(const QStringList& args) {
    Parsed p;
    const QCommandLineOption stdinPwd(QStringLiteral("password-stdin"));
    if (!parse(p, args, dataOptions({stdinPwd}), 1)) return fail(p.error, ExitUsage);
    if (!p.parser.isSet(stdinPwd))
        return fail(QStringLiteral("请用 --password-stdin 从标准输入提供密码"), ExitUsage);
    int code = 0;
    auto context = openData(p.parser, &code);
    if (!context) return code;
    const QString uid = p.positional.at(0);
    if (!context->accounts().find(uid)) return fail(QStringLiteral("用户“%1”不存在").arg(uid));
    QString password;
    if (!readPassword(&password)) return fail(QStringLiteral("标准输入没有读到密码"));
    const QByteArray hash = PasswordHasher::hash(password);
    // Storing an empty hash would lock the user out, since verify refuses it whatever the password
    // is.
    if (hash.isEmpty()) return fail(QStringLiteral("无法计算密码散列"));
    const Result<void> changed = context->accounts().setPasswordHash(uid, hash);
    if (!changed.ok()) return fail(changed.error());
    say(QStringLiteral("已更改用户 %1 的密码").arg(uid));
    return ExitOk;
}

// Prints one line for each user: uid, name and the menus joined by commas, separated by tabs.
// There is no heading, so with no users it prints nothing and still succeeds.
int userList(const QStringList& args) {
    Parsed p;
    if (!parse(p, args, dataOptions(), 0)) return fail(p.error, ExitUsage);
    int code = 0;
    auto context = openData(p.parser, &code);
    if (!context) return code;
    QTextStream out(stdout);
    for (const Account& a : context->accounts().list())
        out << a.uid << '\t' << a.name << '\t' << a.funcMenus.join(u',') << '\n';
    return ExitOk;
}

// Does not look the user up first; what is wrong with the request is taken from the result of
// remove.
int userRemove(const QStringList& args) {
    Parsed p;
    if (!parse(p, args, dataOptions(), 1)) return fail(p.error, ExitUsage);
    int code = 0;
    auto context = openData(p.parser, &code);
    if (!context) return code;
    const Result<void> removed = context->accounts().remove(p.positional.at(0));
    if (!removed.ok()) return fail(removed.error());
    say(QStringLiteral("已删除用户 %1").arg(p.positional.at(0)));
    return ExitOk;
}

// Looks at the first four bytes and nothing else, so a damaged font with a valid start passes. A
// file shorter than that, or one that cannot be opened, matches nothing.
bool looksLikeFont(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = f.read(4);
    // The first signature contains zero bytes, so its length is given: without it the array would
    // end at the first zero and be empty.
    return head == QByteArray("\x00\x01\x00\x00", 4) || head == "OTTO" || head == "true" ||
           head == "ttcf" || head == "wOFF" || head == "wOF2";
}

// Checks the name and the file before opening the data folder, so a wrong path is reported without
// touching the database.
int fontAdd(const QStringList& args) {
    Parsed p;
    if (!parse(p, args, dataOptions(), 2)) return fail(p.error, ExitUsage);
    const QString name = p.positional.at(0).trimmed(), file = p.positional.at(1);
    if (name.isEmpty()) return fail(QStringLiteral("字体名称不能为空"), ExitUsage);
    if (!QFileInfo(file).isFile()) return fail(QStringLiteral("找不到字体文件：%1").arg(file));
    if (!looksLikeFont(file))
        return fail(QStringLiteral("不是 TrueType/OpenType 字体文件：%1").arg(file));
    int code = 0;
    auto context = openData(p.parser, &code);
    if (!context) return code;
    const Result<void> installed = installFont(*context, name, file);
    if (!installed.ok()) return fail(installed.error());
    say(QStringLiteral("已添加字体 %1（%2）").arg(name, QFileInfo(file).fileName()));
    return ExitOk;
}

// A table file: a BOM decides its encoding; without one strict UTF-8, else GB18030.
Result<QString> readTableFile(const QString& path) {
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
        return Failure{QStringLiteral("无法读取字符表文件：%1").arg(path)};
    // The size is checked before readAll, so an oversized file is never loaded into memory. A file
    // of exactly kMaxTableBytes is accepted.
    if (f.size() > kMaxTableBytes)
        return Failure{QStringLiteral("字符表文件超过 %1 MiB：%2")
                           .arg(QString::number(kMaxTableBytes / (1024 * 1024)), path)};
    std::optional<QString> decoded = TxtFileReaderWriter::decode(f.readAll());
    if (!decoded) return Failure{QStringLiteral("字符表文件的编码无法识别：%1").arg(path)};
    // Moves the text out of the optional instead of copying it, which matters for a large table.
    return *std::move(decoded);
}

// Reads, decodes and checks the whole table before the data folder is opened, so a bad file
// changes nothing stored.
int tableAdd(const QStringList& args) {
    Parsed p;
    const QCommandLineOption title(QStringLiteral("title"), QString(), QStringLiteral("T"));
    if (!parse(p, args, dataOptions({title}), 1)) return fail(p.error, ExitUsage);
    const QString file = p.positional.at(0);
    // Without --title the file name serves, minus its last suffix: names.v2.txt becomes names.v2.
    // An explicit empty title is refused below, not replaced by the file name.
    const QString tableTitle =
        p.parser.isSet(title) ? p.parser.value(title) : QFileInfo(file).completeBaseName();
    if (tableTitle.trimmed().isEmpty())
        return fail(QStringLiteral("字符表标题不能为空"), ExitUsage);
    const Result<QString> text = readTableFile(file);
    if (!text.ok()) return fail(text.error());
    const Result<void> fits = checkTableText(*text, QStringLiteral("字符表文件"));
    if (!fits.ok()) return fail(fits.error());
    int code = 0;
    auto context = openData(p.parser, &code);
    if (!context) return code;
    // The number of characters is worked out here from the text and stored along with it. The
    // result tells whether a table was replaced or added, which picks the wording below.
    const Result<TableChange> stored = context->catalogue().putTable(
        tableTitle, QFileInfo(file).fileName(), *text, tableCharacters(*text).size());
    if (!stored.ok()) return fail(stored.error());
    say(QStringLiteral("%1字符表 %2")
            .arg(*stored == TableChange::Replaced ? QStringLiteral("已更新")
                                                  : QStringLiteral("已添加"),
                 tableTitle));
    return ExitOk;
}

int backup(const QStringList& args) {
    Parsed p;
    if (!parse(p, args, dataOptions(), 1)) return fail(p.error, ExitUsage);
    int code = 0;
    auto context = openData(p.parser, &code);
    if (!context) return code;
    // Made absolute so that the message names the full path, whatever folder the command was
    // started in.
    const QString out = QFileInfo(p.positional.at(0)).absoluteFilePath();
    const Result<void> made =
        backupDataFolder(context->folder(), context->database(), context->catalogue(), out);
    if (!made.ok()) return fail(made.error());
    say(QStringLiteral("已备份到 %1").arg(out));
    return ExitOk;
}

// Tells three cases apart: nothing of ours answers, the service answers but reports an error, and
// all is well. Only the last gives ExitOk, so scripts can test the exit code.
int ping(const QStringList& args) {
    Parsed p;
    const QCommandLineOption url(QStringLiteral("url"), QString(), QStringLiteral("URL"),
                                 QStringLiteral("http://127.0.0.1:8790/"));
    if (!parse(p, args, {url}, 0)) return fail(p.error, ExitUsage);
    QUrl base(p.parser.value(url));
    if (!base.isValid() || base.scheme().isEmpty())
        return fail(QStringLiteral("无效的地址：%1").arg(p.parser.value(url)), ExitUsage);
    if (!base.path().endsWith(u'/')) base.setPath(base.path() + u'/');
    QNetworkAccessManager manager;
    QNetworkRequest request(base.resolved(QUrl(QStringLiteral("healthz"))));
    // After five seconds without progress the transfer is aborted, which also emits finished.
    // Without a limit the loop below could wait forever on a server that accepts the connection
    // and stays silent.
    request.setTransferTimeout(5000);
    QNetworkReply* reply = manager.get(request);
    // The request runs asynchronously and no event loop is running yet, so a local one turns until
    // the reply is finished.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Deletion is only scheduled, so the reply can still be read below.
    reply->deleteLater();
    const QByteArray body = reply->readAll();
    // The body is looked at before the error, because an HTTP error status still comes with a
    // body. When the service names itself there, it is running and something behind it failed; a
    // refused connection leaves the body empty and ends here.
    if (!body.contains("scribora-service"))
        return fail(QStringLiteral("%1 上没有运行 scribora-service").arg(base.toString()));
    if (reply->error() != QNetworkReply::NoError)
        return fail(QStringLiteral("%1 上的 scribora-service 正在运行，但它的数据库不可用")
                        .arg(base.toString()));
    say(QStringLiteral("scribora-service 正在 %1 上运行").arg(base.toString()));
    return ExitOk;
}

}  // namespace

int runServiceCommand(const QStringList& a) {
    // Checks the length first, so a lone word such as user matches no two-word command and falls
    // through to the unknown command message.
    auto is = [&a](int i, const char* word) {
        return a.size() > i && a.at(i) == QLatin1String(word);
    };
    if (a.isEmpty() || is(0, "help") || is(0, "--help") || is(0, "-h")) {
        // Help that was asked for goes to stdout and succeeds. A call without arguments is a usage
        // error, so the same text goes to stderr.
        std::fputs(usage().constData(), a.isEmpty() ? stderr : stdout);
        return a.isEmpty() ? ExitUsage : ExitOk;
    }
    if (is(0, "serve")) return serve(a.mid(1));
    if (is(0, "ping")) return ping(a.mid(1));
    if (is(0, "backup")) return backup(a.mid(1));
    if (is(0, "user") && is(1, "add")) return userAdd(a.mid(2));
    if (is(0, "user") && is(1, "passwd")) return userPasswd(a.mid(2));
    if (is(0, "user") && is(1, "list")) return userList(a.mid(2));
    if (is(0, "user") && is(1, "remove")) return userRemove(a.mid(2));
    if (is(0, "font") && is(1, "add")) return fontAdd(a.mid(2));
    if (is(0, "table") && is(1, "add")) return tableAdd(a.mid(2));
    // Cut to 80 characters so that a long argument list does not bury the hint.
    return fail(QStringLiteral("未知的命令：%1（用 scribora-service help 查看用法）")
                    .arg(a.join(u' ').left(80)),
                ExitUsage);
}
