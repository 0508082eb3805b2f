/*
 * Reads settings from environment variables and keeps the service address for the process's
 * lifetime.
 */
#include "ClientSettings.h"

#include <QtGlobal>

QString ClientSettings::read(const char* variable, const QString& fallback) {
    // Trimmed, so a value of spaces alone also gives the fallback.
    const QString value = qEnvironmentVariable(variable).trimmed();
    return value.isEmpty() ? fallback : value;
}

const QString& ClientSettings::serviceBaseUrl() {
    static const QString base = [] {
        QString url = read("SCRIBORA_SERVICE_URL", QStringLiteral("http://127.0.0.1:8790"));
        while (url.endsWith(QLatin1Char('/'))) url.chop(1);
        return url;
    }();
    return base;
}
