#include "LayoutSource.h"

#include "SliceLayout.h"

#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

namespace {

constexpr int kTimeoutMs = 60000;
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
    QNetworkReply* reply = nam.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [reply](qint64 received) {
        if (received > kMaxLayoutBytes) reply->abort();
    });
    loop.exec();
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The key in the address is no one's business in a message.
    const QString shown = url.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery);
    if (reply->error() != QNetworkReply::NoError || status != 200)
        return Failure{
            status == 404 || status == 403
                ? QStringLiteral("服务 %1 上没有这个模板的布局（HTTP %2）；请检查链接")
                      .arg(shown)
                      .arg(status)
                : QStringLiteral("无法从 %1 下载布局：%2").arg(shown, reply->errorString())};
    return reply->readAll();
}

Result<QByteArray> loadLayoutText(const QString& fileOrUrl) {
    const QUrl url(fileOrUrl);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return fetch(url);
    QFile file(fileOrUrl);
    if (!file.open(QIODevice::ReadOnly))
        return Failure{
            QStringLiteral("无法读取布局文件 %1：%2").arg(fileOrUrl, file.errorString())};
    if (file.size() > kMaxLayoutBytes)
        return Failure{QStringLiteral("布局文件太大：%1").arg(fileOrUrl)};
    return file.readAll();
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
