#include "LoginFailure.h"

#include <QUrl>

#include "UserItem.h"

QString loginFailureText(const UserItem& reply, const QString& loginUrl) {
    const QString detail = reply.ExceptionMessage();
    // Failures that never reached the service carry no HTTP status (BaseClient::failure).
    if (reply.ErrorCode() != -1) return detail;
    if (detail == QStringLiteral("请求超时")) return QStringLiteral("服务器无响应\n\n") + detail;
    if (detail.startsWith(QStringLiteral("无法连接服务器"))) {
        const QUrl url(loginUrl);
        const QString address =
            url.port() > 0 ? QStringLiteral("%1:%2").arg(url.host()).arg(url.port()) : url.host();
        return QStringLiteral("无法连接到服务器（%1），请检查网络或联系管理员\n\n%2")
            .arg(address, detail);
    }
    return detail;
}
