/*
 * Encodes text as Base64, whose ASCII output fromLatin1 converts without loss.
 */
#include "Base64Coder.h"

#include <QByteArray>

QString Base64Coder::toBase64(const QString& s) {
    return QString::fromLatin1(s.toUtf8().toBase64());
}
