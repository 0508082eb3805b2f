#pragma once

#include <QUrl>

class QWebEngineProfile;

// The web view asks for a template's page with the app's session: the cookies the client's
// network manager holds for url go into profile's store before the page loads. Without them a
// template's view address (one that is not its owner's link) would be refused. When the
// client holds none (logged out), the view keeps none either.
void shareSessionCookies(QWebEngineProfile* profile, const QUrl& url);
