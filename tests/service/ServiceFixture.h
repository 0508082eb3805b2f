#pragma once

// A real service on a free loopback port with a fresh data folder and a fresh database (see
// TestDatabase.h), and a small synchronous client for its endpoints.
#include "TestDatabase.h"
#include "auth/PasswordHasher.h"
#include "server/GuardedTcpServer.h"
#include "server/HttpServer.h"
#include "server/Seeder.h"
#include "server/ServiceContext.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

inline const char* const kAppKey = "D2E8F014-5B3A-4E9C-8F27-16C4A9B0E35D";
inline const char* const kLoginPath = "/userauthmanagement/userloginmanagerhandler.ashx";
inline const char* const kTemplatePath = "/templatemanagement/templatemanagerhandler.ashx";

struct HttpReply {
    int status = 0;
    QByteArray body;
    QJsonValue json;
    QByteArray setCookie;
    QByteArray contentType;

    QJsonObject object() const { return json.toObject(); }
    bool exception() const { return object().value(QLatin1String("Exception")).toBool(); }
    QString message() const { return object().value(QLatin1String("ExceptionMessage")).toString(); }
};

class ServiceFixture {
public:
    ServiceFixture() : ServiceFixture(QString(), freshTestDatabase()) {}

    // Another instance on the data folder and database of `first`, as a second process
    // behind a load balancer would be.
    static std::unique_ptr<ServiceFixture> secondInstance(const ServiceFixture& first) {
        return std::unique_ptr<ServiceFixture>(
            new ServiceFixture(first.dataDir(), first.databaseUrl));
    }

    // A service on a data folder and database that hold what an earlier version left there.
    static std::unique_ptr<ServiceFixture> onData(const QString& dataDir, const QString& url) {
        return std::unique_ptr<ServiceFixture>(new ServiceFixture(dataDir, url));
    }

private:
    ServiceFixture(const QString& sharedDataDir, const QString& url)
        : m_dataDir(sharedDataDir.isEmpty() ? dir.path() + QStringLiteral("/data") : sharedDataDir),
          databaseUrl(url) {
        qputenv("SCRIBORA_SERVICE_FAST_HASH", "1");
        qputenv("SCRIBORA_SERVICE_FONT_DIR", QFile::encodeName(standInFontDir()));
        context = std::make_unique<ServiceContext>(dataDir(), databaseUrl);
        ready = context->isReady() && seedIfNew(*context).ok();
        server = std::make_unique<HttpServer>(*context);
        listener = new GuardedTcpServer(server.get());
        ready = ready && listener->listen(QHostAddress::LocalHost, 0);
        server->listen(listener);
        auto* tcp = listener;
        base = QStringLiteral("http://127.0.0.1:%1").arg(tcp->serverPort());
        port = tcp->serverPort();
        context->setPublicUrl(base + u'/');
    }

public:
    QString dataDir() const { return m_dataDir; }

    // What the seeded "Noto Sans CJK SC" holds here. The real files are tens of megabytes,
    // and the service keeps a font's bytes without looking into them: a stand-in of a few
    // pieces, the last one short, lets every case seed at once.
    static QByteArray standInFontBytes() {
        QByteArray bytes("ttcf");
        for (int i = 0; bytes.size() < 600 * 1024 + 7; ++i) bytes.append(char(i * 31 + i / 251));
        return bytes;
    }

    // A font of size bytes, added under name; its file name is name + ".ttf".
    void addFont(const QString& name, qint64 size) {
        const QString path = dir.path() + u'/' + name + QStringLiteral(".ttf");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("true") + QByteArray(size - 4, 'f'));
        file.close();
        const Result<void> added = installFont(*context, name, path);
        QVERIFY2(added.ok(), qPrintable(added.error()));
    }

    void addUser(const QString& uid, const QString& password, const QStringList& menus) {
        Account a;
        a.uid = uid;
        a.name = QStringLiteral("用户 ") + uid;
        a.dept = QStringLiteral("字库部");
        a.funcMenus = menus;
        a.passwordHash = PasswordHasher::hash(password);
        const Result<void> added = context->accounts().add(a);
        QVERIFY2(added.ok(), qPrintable(added.error()));
    }

    HttpReply post(QNetworkAccessManager& nam, const QString& path, const QByteArray& body) {
        QNetworkRequest request(QUrl(base + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/json; charset=utf-8"));
        return wait(nam.post(request, body));
    }

    HttpReply call(QNetworkAccessManager& nam, const char* path, const QString& method,
                   const QJsonObject& params = {}, const QString& appKey = QLatin1String(kAppKey)) {
        const QJsonObject body{{QStringLiteral("Method"), method},
                               {QStringLiteral("AppKey"), appKey},
                               {QStringLiteral("Params"), params}};
        return post(nam, QLatin1String(path), QJsonDocument(body).toJson(QJsonDocument::Compact));
    }

    HttpReply login(QNetworkAccessManager& nam, const QString& uid, const QString& password) {
        return call(nam, kLoginPath, QStringLiteral("Login"),
                    {{QStringLiteral("Uid"), uid},
                     {QStringLiteral("Pwd"), password},
                     {QStringLiteral("DiskSn"), QStringLiteral("DISK")},
                     {QStringLiteral("PlatformId"), 1},
                     {QStringLiteral("ClientVersion"), QStringLiteral("1.0.0")}});
    }

    HttpReply get(QNetworkAccessManager& nam, const QString& urlOrPath) {
        const QUrl url = urlOrPath.startsWith(u'/') ? QUrl(base + urlOrPath) : QUrl(urlOrPath);
        return wait(nam.get(QNetworkRequest(url)));
    }

    // A request sent byte for byte, so "../" reaches the server as written.
    int rawStatus(const QByteArray& target) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(5000)) return -1;
        socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        QByteArray response;
        QSignalSpy closed(&socket, &QTcpSocket::disconnected);
        // The server runs on this thread, so wait by spinning the event loop.
        for (int i = 0; i < 100 && closed.isEmpty() && !response.contains("\r\n\r\n"); ++i) {
            closed.wait(50);
            response += socket.readAll();
        }
        response += socket.readAll();
        const QList<QByteArray> statusLine = response.left(response.indexOf('\r')).split(' ');
        return statusLine.size() >= 2 ? statusLine.at(1).toInt() : -1;
    }

    static HttpReply wait(QNetworkReply* reply) {
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished()) finished.wait(30000);
        HttpReply r;
        r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        r.body = reply->readAll();
        r.setCookie = reply->rawHeader("Set-Cookie");
        r.contentType = reply->rawHeader("Content-Type");
        const QJsonDocument doc = QJsonDocument::fromJson(r.body);
        r.json = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
        reply->deleteLater();
        return r;
    }

    QString standInFontDir() {
        const QString folder = dir.path() + QStringLiteral("/system-fonts");
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/NotoSansCJK-Regular.ttc"));
        if (file.open(QIODevice::WriteOnly)) file.write(standInFontBytes());
        return folder;
    }

    QTemporaryDir dir;
    const QString m_dataDir;
    const QString databaseUrl;  // empty: the data folder's SQLite file
    std::unique_ptr<ServiceContext> context;
    std::unique_ptr<HttpServer> server;
    GuardedTcpServer* listener = nullptr;  // owned by server
    QString base;
    quint16 port = 0;
    bool ready = false;
};
