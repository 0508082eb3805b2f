/*
 * Turns the text of a database URL into a checked DatabaseUrl and writes one back without its
 * password. parse() takes the parts from QUrl first and reads the query parameters after them, so
 * a host in the query replaces the one before the path. urlWithoutPassword() goes the other way,
 * and displayText() hands on its result.
 */
#include "DatabaseUrl.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

DatabaseUrl DatabaseUrl::sqliteFile(const QString& path) {
    DatabaseUrl url;
    url.filePath = path;
    return url;
}

Result<DatabaseUrl> DatabaseUrl::parse(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    const Failure bad{
        QStringLiteral("无效的数据库地址（应为 postgresql://用户@主机:端口/数据库）")};
    if (!url.isValid() ||
        (url.scheme() != QLatin1String("postgresql") && url.scheme() != QLatin1String("postgres")))
        return bad;
    DatabaseUrl out;
    out.engine = Engine::PostgreSQL;
    out.host = url.host();
    // QUrl gives -1 when the text names no port, the same as the field's default;
    // urlWithoutPassword() then leaves the port out.
    out.port = url.port();
    out.user = url.userName();
    out.password = url.password();
    // The path starts with its slash: "/app" gives "app". No path gives an empty name and "/a/b"
    // gives "a/b"; both are refused next.
    out.name = url.path().mid(1);
    if (out.name.isEmpty() || out.name.contains(u'/'))
        return Failure{QStringLiteral("数据库地址缺少数据库名（…/数据库名）")};
    // The values go into libpq's connection string: only plain words and socket paths.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./-]+$"));
    const QUrlQuery query(url);
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        // An empty value fails too, as the pattern needs at least one character.
        if (!plain.match(value).hasMatch())
            return Failure{QStringLiteral("数据库地址的参数 %1 的值无效").arg(key)};
        if (key == QLatin1String("host"))
            out.host = value;
        else if (key == QLatin1String("sslmode"))
            out.sslMode = value;
        else
            return Failure{
                QStringLiteral("数据库地址不支持参数 %1（可用：host、sslmode）").arg(key)};
    }
    return out;
}

QString DatabaseUrl::urlWithoutPassword() const {
    if (!isPostgres()) return filePath;
    // Written out by hand: libpq needs the "//" even when the host is a socket folder.
    const auto encoded = [](const QString& part) {
        return QString::fromLatin1(QUrl::toPercentEncoding(part));
    };
    QString out = QStringLiteral("postgresql://");
    if (!user.isEmpty()) out += encoded(user) + u'@';
    const bool socketDir = host.startsWith(u'/');
    // A colon in the host means an IPv6 address, which needs its brackets back before a port can
    // follow: "::1" becomes "[::1]".
    if (!socketDir) out += host.contains(u':') ? u'[' + host + u']' : host;
    if (port > 0) out += u':' + QString::number(port);
    out += u'/' + encoded(name);
    QStringList query;
    // The folder cannot stand before the path, so it goes into the query, where parse() finds it
    // again: "/tmp" is written as host=%2Ftmp.
    if (socketDir) query << QStringLiteral("host=") + encoded(host);
    if (!sslMode.isEmpty()) query << QStringLiteral("sslmode=") + encoded(sslMode);
    if (!query.isEmpty()) out += u'?' + query.join(u'&');
    return out;
}

QString DatabaseUrl::displayText() const {
    return urlWithoutPassword();
}
