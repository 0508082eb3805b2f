#include "LayoutSource.h"

#include "SliceLayout.h"

#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int kTimeoutMs = 60000;
constexpr int kMaxRedirects = 5;
// GB2312 written ten times is some 8 MB of layout.
constexpr qint64 kMaxLayoutBytes = 256ll << 20;

QString refusalFor(const QUrl& url) {
    if (url.scheme() == QLatin1String("https")) return {};
    const QString host = url.host();
    QHostAddress address;
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
        (address.setAddress(host) && address.isLoopback()) ||
        qEnvironmentVariable("SCRIBORA_ALLOW_INSECURE_HTTP") == QLatin1String("1"))
        return {};
    return QStringLiteral(
               "拒绝以明文 HTTP 从非本机下载布局：%1（请使用 HTTPS，或设置 "
               "SCRIBORA_ALLOW_INSECURE_HTTP=1）")
        .arg(url.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery));
}

Result<QByteArray> fetch(QUrl url) {
    if (url.path().isEmpty() || url.path().endsWith(u'/'))
        url = url.resolved(QUrl(QStringLiteral("layout.json")));
    if (const QString refusal = refusalFor(url); !refusal.isEmpty()) return Failure{refusal};
    QNetworkAccessManager nam;
    QNetworkRequest request(url);
    request.setTransferTimeout(kTimeoutMs);
    // Every hop is held to the same rule as the first: a loopback address must not send the
    // template's key on to another host in the clear.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    QNetworkReply* reply = nam.get(request);
    QEventLoop loop;
    QString refusedRedirect;
    QObject::connect(reply, &QNetworkReply::redirected, &loop, [&, reply](const QUrl& to) {
        const QUrl next = reply->url().resolved(to);
        QString refusal = refusalFor(next);
        if (refusal.isEmpty() && url.scheme() == QLatin1String("https") &&
            next.scheme() != QLatin1String("https"))
            refusal = QStringLiteral("拒绝从 HTTPS 重定向到明文 HTTP：%1")
                          .arg(next.toString(QUrl::RemoveUserInfo | QUrl::RemovePath |
                                             QUrl::RemoveQuery));
        if (refusal.isEmpty()) {
            Q_EMIT reply->redirectAllowed();
            return;
        }
        refusedRedirect = refusal;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [reply](qint64 received) {
        if (received > kMaxLayoutBytes) reply->abort();
    });
    loop.exec();
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The key in the address is no one's business in a message.
    const QString shown = url.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery);
    if (!refusedRedirect.isEmpty())
        return Failure{
            QStringLiteral("%1 把布局的下载重定向到别处：%2").arg(shown, refusedRedirect)};
    if (reply->error() != QNetworkReply::NoError || status != 200)
        return Failure{
            status == 404 || status == 403
                ? QStringLiteral("服务 %1 上没有这个模板的布局（HTTP %2）；请检查链接")
                      .arg(shown)
                      .arg(status)
                : QStringLiteral("无法从 %1 下载布局：%2").arg(shown, reply->errorString())};
    return reply->readAll();
}

// Only a regular file, opened without waiting (a FIFO) and read no further than the limit (a
// link to a device).
Result<QByteArray> readLocalLayout(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Failure{QStringLiteral("无法读取布局文件 %1：%2")
                           .arg(path, QString::fromLocal8Bit(std::strerror(errno)))};
    QFile file;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Failure{QStringLiteral("无法读取布局文件 %1：不是普通文件").arg(path)};
    }
    if (st.st_size > kMaxLayoutBytes ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Failure{
            st.st_size > kMaxLayoutBytes
                ? QStringLiteral("布局文件太大：%1").arg(path)
                : QStringLiteral("无法读取布局文件 %1：%2").arg(path, file.errorString())};
    }
    QByteArray text = file.read(kMaxLayoutBytes + 1);
    if (text.size() > kMaxLayoutBytes) return Failure{QStringLiteral("布局文件太大：%1").arg(path)};
    return text;
}

Result<QByteArray> loadLayoutText(const QString& fileOrUrl) {
    const QUrl url(fileOrUrl);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return fetch(url);
    return readLocalLayout(fileOrUrl);
}

}  // namespace

Result<SliceLayout> loadSliceLayout(const QString& fileOrUrl) {
    const Result<QByteArray> text = loadLayoutText(fileOrUrl);
    if (!text.ok()) return text.asFailure();
    Result<SliceLayout> layout = parseSliceLayout(*text);
    if (!layout.ok() || layout->marks.present) return layout;
    return Failure{QStringLiteral("这个模板的页面没有定位标记和页码二维码（%1），无法切字")
                       .arg(layout->marks.reason)};
}
