#pragma once

#include "SliceLayout.h"

#include <QString>

// The layout to cut scans by: layout.json from a file, or over HTTP(S) from the service (either
// its own address or the template's link (viewer) address, beside which the service serves
// it), read, and refused when its pages carry no marks to find the cells by. Plain HTTP goes
// only to this machine unless SCRIBORA_ALLOW_INSECURE_HTTP=1, as for the app: the link carries
// the template's key. Needs a QCoreApplication for a URL.
Result<SliceLayout> loadSliceLayout(const QString& fileOrUrl);

// layout.json's text read, and refused when its pages carry no marks.
Result<SliceLayout> parseUsableLayout(const QByteArray& json);
