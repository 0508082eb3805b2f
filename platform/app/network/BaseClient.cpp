/*
 * Posts a service call as JSON and turns whatever comes back into one JSON value for the handler.
 * Both CallWebApi overloads go to dispatch, which builds the body on the calling thread and moves
 * to the main thread, where send checks the address, posts and starts the timeout. The finished
 * signal is the one place where a posted call is answered, so timeout, missing connection, bad
 * status and unreadable body are told apart there. A refused address is answered through the event
 * loop instead, so the handler does not run inside CallWebApi.
 */
#include "BaseClient.h"

#include "ErrorCodes.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <memory>

#include "WireValue.h"

namespace {

// Atomic because it may be set from one thread while send reads it on the main thread. A request
// keeps the limit it started with.
std::atomic<int> g_timeoutMs{30000};

bool insecureHttpAllowed() {
    // The variable is read once, at the first call that needs it; changing it later in the same
    // process has no effect.
    static const bool allowed = qEnvironmentVariable("SCRIBORA_ALLOW_INSECURE_HTTP") == "1";
    return allowed;
}

// A password never crosses a network in the clear: plain http only to this machine.
QString refusalFor(const QUrl& url) {
    // An empty result means the address may be used; any other text is the reason shown to the
    // user.
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("服务地址无效：%1").arg(url.toString());
    const QString scheme = url.scheme().toLower();
    if (scheme == "https") return {};
    if (scheme != "http") return QStringLiteral("服务地址无效：%1").arg(url.toString());
    const QString host = url.host();
    // Compared by name because QHostAddress parses only numeric addresses and would not accept
    // "localhost".
    if (host.compare("localhost", Qt::CaseInsensitive) == 0) return {};
    QHostAddress address;
    if (address.setAddress(host) && address.isLoopback()) return {};
    if (insecureHttpAllowed()) return {};
    return QStringLiteral(
               "拒绝以明文 HTTP 连接非本机服务：%1（请使用 HTTPS，或设置 "
               "SCRIBORA_ALLOW_INSECURE_HTTP=1）")
        .arg(url.toString(QUrl::RemoveUserInfo));
}

// Puts the answer into the main event loop, so a refused call reaches its handler after the caller
// has returned, just as a posted one does.
void deliverLater(BaseClient::JsonHandler handler, JSON json) {
    QTimer::singleShot(0, qApp,
                       [handler = std::move(handler), json = std::move(json)] { handler(json); });
}

void send(const QByteArray& body, const QString& apiUrl, BaseClient::JsonHandler handler) {
    const QUrl url(apiUrl);
    if (const QString refusal = refusalFor(url); !refusal.isEmpty()) {
        deliverLater(std::move(handler), BaseClient::failure(refusal, wire::ErrorCode::NotSent));
        return;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json; charset=utf-8");
    request.setRawHeader("Accept", "application/json");
    // A redirect would carry the call to an address nobody checked (perhaps in clear text, or
    // as a GET without its body): it fails like any other non-2xx answer.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = BaseClient::networkManager()->post(request, body);

    // Shared by the timer and the finished handler, whichever runs last; it tells our own abort
    // from a connection that broke.
    auto timedOut = std::make_shared<bool>(false);
    // As a child of the reply, the timer is deleted with it and cannot fire on a freed reply.
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply, timedOut] {
        *timedOut = true;
        // abort() emits finished before it returns, so the flag has to be set first; otherwise the
        // call would be reported as unreachable.
        reply->abort();
    });
    timer->start(g_timeoutMs.load());

    QObject::connect(reply, &QNetworkReply::finished, qApp, [reply, timedOut, handler] {
        // Deferred because the reply is still emitting its signal and is read further down.
        reply->deleteLater();
        const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // 0 stands for no HTTP answer at all, such as a failed name lookup or a refused
        // connection.
        const int status = statusAttr.isValid() ? statusAttr.toInt() : 0;
        if (*timedOut) {
            handler(BaseClient::failure(QStringLiteral("请求超时"), wire::ErrorCode::TimedOut));
        } else if (status == 0) {
            handler(
                BaseClient::failure(QStringLiteral("无法连接服务器：%1").arg(reply->errorString()),
                                    wire::ErrorCode::Unreachable));
        } else if (status < 200 || status > 299) {
            handler(
                BaseClient::failure(QStringLiteral("服务器错误（HTTP %1）").arg(status), status));
        } else {
            QByteArray bytes = reply->readAll();
            if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);  // a UTF-8 BOM
            const JSON json = JSON::parse(bytes);
            // A null value is what a failed parse looks like here, so a body that really says null
            // has to be recognised by its text. A garbled body under HTTP 200 gives a failure
            // whose ErrorCode is 200.
            if (json.value().isNull() && bytes.trimmed() != "null")
                handler(BaseClient::failure(QStringLiteral("服务器返回的数据无法解析"), status));
            else
                handler(json);
        }
    });
}

void dispatch(const QVariantMap& dict, const QString& apiUrl, const QString& methodName,
              const QString& appKey, BaseClient::JsonHandler handler) {
    // Encoded before any change of thread, so only finished bytes travel and later changes to dict
    // do not matter.
    const QByteArray body = BaseClient::requestBody(dict, methodName, appKey);
    // The network manager and every delivery belong to the main thread.
    if (QThread::currentThread() == qApp->thread()) {
        send(body, apiUrl, std::move(handler));
    } else {
        QMetaObject::invokeMethod(
            qApp, [body, apiUrl, handler = std::move(handler)] { send(body, apiUrl, handler); },
            Qt::QueuedConnection);
    }
}

}  // namespace

void BaseClient::CallWebApi(const QVariantMap& dict, const QString& apiUrl,
                            const QString& methodName, const QString& appKey,
                            JsonHandler completionHandler) {
    dispatch(dict, apiUrl, methodName, appKey, std::move(completionHandler));
}

void BaseClient::CallWebApi(const QString& apiUrl, const QString& methodName, const QString& appKey,
                            JsonHandler completionHandler) {
    dispatch(QVariantMap(), apiUrl, methodName, appKey, std::move(completionHandler));
}

void BaseClient::setTimeoutMs(int ms) {
    g_timeoutMs = ms;
}
int BaseClient::timeoutMs() {
    return g_timeoutMs;
}

QNetworkAccessManager* BaseClient::networkManager() {
    // The manager dies with qApp and the QPointer then turns null, so a later application object
    // in the same process gets a new manager instead of a dangling one.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager(qApp);
        manager->setCookieJar(new QNetworkCookieJar(manager));
    }
    return manager;
}

QByteArray BaseClient::requestBody(const QVariantMap& dict, const QString& methodName,
                                   const QString& appKey) {
    // Params is present even without arguments: method M with key K gives
    // {"AppKey":"K","Method":"M","Params":{}}.
    QJsonObject params;
    for (auto it = dict.begin(); it != dict.end(); ++it)
        params.insert(it.key(), WireValue::fromVariant(it.value()));
    const QJsonObject body{{"Method", methodName}, {"AppKey", appKey}, {"Params", params}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

JSON BaseClient::failure(const QString& reason, int errorCode) {
    return JSON(QJsonObject{{"Exception", true},
                            {"ExceptionMessage", reason},
                            {"ErrorCode", static_cast<qint64>(errorCode)}});
}
