/*
 * Turns a failed login reply into the text for the user: timeouts and unreachable servers get a
 * lead sentence above the detail, other errors show the detail alone.
 */
#include "LoginFailure.h"

#include <QUrl>

#include "ErrorCodes.h"
#include "UserItem.h"

QString loginFailureText(const UserItem& reply, const QString& loginUrl) {
    const QString detail = reply.ExceptionMessage();
    if (reply.ErrorCode() == wire::ErrorCode::TimedOut)
        return QStringLiteral("服务器无响应\n\n") + detail;
    if (reply.ErrorCode() == wire::ErrorCode::Unreachable) {
        const QUrl url(loginUrl);
        // QUrl::port() gives -1 when the address names no port; then the host stands alone.
        const QString address =
            url.port() > 0 ? QStringLiteral("%1:%2").arg(url.host()).arg(url.port()) : url.host();
        return QStringLiteral("无法连接到服务器（%1），请检查网络或联系管理员\n\n%2")
            .arg(address, detail);
    }
    return detail;
}
