/*
 * Downloads one address synchronously: the request runs in a local event loop until the reply
 * finishes, and the outcome becomes the body or a failure with a code. The rule on plain HTTP is
 * applied before the request is made and again at each redirect that may be followed. Handlers
 * stop a transfer by aborting it, which also finishes the reply, so complete and broken-off
 * downloads are judged in one place after the loop.
 */
#include "LayoutFetch.h"

#include "ErrorCodes.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>

namespace layoutfetch {

namespace {

// Limits the time without any data moving, not the whole download.
constexpr int kTimeoutMs = 60000;
constexpr int kMaxRedirects = 5;

}  // namespace

QString shownAddress(const QUrl& url) {
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery |
                        QUrl::RemoveFragment);
}

QString plainHttpRefusal(const QUrl& url) {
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
        .arg(shownAddress(url));
}

Result<QByteArray> fetch(const QUrl& url, const QList<QNetworkCookie>& cookies) {
    if (const QString refusal = plainHttpRefusal(url); !refusal.isEmpty())
        return Failure{refusal, wire::ErrorCode::NotSent};
    QNetworkAccessManager nam;
    QNetworkRequest request(url);
    request.setTransferTimeout(kTimeoutMs);
    const bool session = !cookies.isEmpty();
    if (session) {
        // The jar sends each cookie only where its domain, path and Secure flag allow.
        auto* jar = new QNetworkCookieJar(&nam);
        jar->setCookiesFromUrl(cookies, url);
        nam.setCookieJar(jar);
        // A redirect is then an ordinary reply: a 302 ends below as a failure with code 302.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
    } else {
        // Every hop is held to the same rule as the first: a loopback address must not send
        // the template's key on to another host in the clear.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::UserVerifiedRedirectPolicy);
        request.setMaximumRedirectsAllowed(kMaxRedirects);
    }
    QNetworkReply* reply = nam.get(request);
    QEventLoop loop;
    QString refusedRedirect;
    QObject::connect(reply, &QNetworkReply::redirected, &loop, [&, reply](const QUrl& to) {
        // The target may be relative, and after a first hop it is relative to that hop, not to
        // url.
        const QUrl next = reply->url().resolved(to);
        QString refusal = plainHttpRefusal(next);
        // A download begun over HTTPS may not drop to plain HTTP even where the rule above allows
        // it, as for localhost.
        if (refusal.isEmpty() && url.scheme() == QLatin1String("https") &&
            next.scheme() != QLatin1String("https"))
            refusal = QStringLiteral("拒绝从 HTTPS 重定向到明文 HTTP：%1").arg(shownAddress(next));
        if (refusal.isEmpty()) {
            Q_EMIT reply->redirectAllowed();
            return;
        }
        refusedRedirect = refusal;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [reply](qint64 received) {
        // The abort leaves an error on the reply, so an oversized body is not returned although
        // its status is 200.
        if (received > kMaxLayoutBytes) reply->abort();
    });
    loop.exec();
    reply->deleteLater();
    // Zero when no HTTP answer came; reply->error() then decides below.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString shown = shownAddress(url);
    // Tested first, because the abort also leaves an error that would otherwise be reported as a
    // failed connection.
    if (!refusedRedirect.isEmpty())
        return Failure{
            QStringLiteral("%1 把布局的下载重定向到别处：%2").arg(shown, refusedRedirect),
            wire::ErrorCode::NotSent};
    if (status != 0 && status != 200)
        return Failure{QStringLiteral("服务 %1 回答 HTTP %2").arg(shown).arg(status), status};
    if (reply->error() != QNetworkReply::NoError)
        return Failure{QStringLiteral("无法从 %1 下载布局：%2").arg(shown, reply->errorString()),
                       wire::ErrorCode::Unreachable};
    return reply->readAll();
}

}  // namespace layoutfetch
