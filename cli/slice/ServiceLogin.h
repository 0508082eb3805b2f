#pragma once

#include "Result.h"

#include <QList>
#include <QNetworkCookie>
#include <QString>
#include <QUrl>

// scribora-slice's way into the service: the password read without showing it, and the login
// made by the client library's own call, whose session cookies then fetch the layouts.
namespace servicelogin {

// SCRIBORA_PASSWORD when set, else one line of standard input (not echoed on a terminal, where
// user is asked for it). Refused when empty.
Result<QString> readPassword(const QString& user);

// Logs user in at base (needs a QCoreApplication; client settings not read yet, since the
// service's address is base's); gives the session's cookies for base.
Result<QList<QNetworkCookie>> logIn(const QUrl& base, const QString& user, QString password);

// Ends the session, so that nothing can use it after the run.
void logOut();

}  // namespace servicelogin
