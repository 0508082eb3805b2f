#include "SessionCookies.h"

#include "BaseClient.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

void shareSessionCookies(QWebEngineProfile* profile, const QUrl& url) {
    QWebEngineCookieStore* store = profile->cookieStore();
    const QList<QNetworkCookie> cookies =
        BaseClient::networkManager()->cookieJar()->cookiesForUrl(url);
    if (cookies.isEmpty()) {
        store->deleteAllCookies();
        return;
    }
    // For the service's host alone, as the service set it: no domain of its own, so that the
    // engine keeps it to the origin.
    QUrl origin;
    origin.setScheme(url.scheme());
    origin.setHost(url.host());
    origin.setPort(url.port());
    for (QNetworkCookie cookie : cookies) {
        cookie.setDomain(QString());
        store->setCookie(cookie, origin);
    }
}
