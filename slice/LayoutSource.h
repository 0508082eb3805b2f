#pragma once

#include <QByteArray>
#include <QString>

// layout.json from a file, or over HTTP(S) from the service: either its own address or the
// template's link (viewer) address, beside which the service serves it. Plain HTTP goes only
// to this machine unless SCRIBORA_ALLOW_INSECURE_HTTP=1, as for the app: the link carries the
// template's key. Needs a QCoreApplication for a URL.
bool loadLayoutText(const QString& fileOrUrl, QByteArray* text, QString* error);
