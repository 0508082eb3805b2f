#pragma once

#include "Result.h"

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QString>
#include <QUrl>

// layout.json over HTTP(S), on the calling thread (which needs a QCoreApplication), no larger
// than a layout can be. Plain HTTP goes only to this machine unless
// SCRIBORA_ALLOW_INSECURE_HTTP=1, as for the app: a link address carries the template's key,
// and cookies carry the session.
namespace layoutfetch {

// GB2312 written ten times is some 8 MB of layout.
inline constexpr qint64 kMaxLayoutBytes = 256ll << 20;

// Why url may not be asked in the clear; empty when it may. The address shown has no path.
QString plainHttpRefusal(const QUrl& url);

// The address as messages show it: scheme, host and port, never the key in the path.
QString shownAddress(const QUrl& url);

// The body of url. Without cookies, redirects are followed hop by hop under the same rule;
// with cookies (a session), none is followed: the session goes to no address but url's.
// A reply other than 200 fails with the HTTP status as the failure's code, a connection that
// fails with wire::ErrorCode::Unreachable; the text names the address, never its path.
Result<QByteArray> fetch(const QUrl& url, const QList<QNetworkCookie>& cookies = {});

}  // namespace layoutfetch
