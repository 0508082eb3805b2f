/*
 * Gets the application key through ClientSettings on first use and keeps it.
 */
#include "ScriboraClientConfig.h"

#include "ClientSettings.h"

const QString& ScriboraClientConfig::appKey() {
    static const QString key = ClientSettings::read(
        "SCRIBORA_APP_KEY", QStringLiteral("D2E8F014-5B3A-4E9C-8F27-16C4A9B0E35D"));
    return key;
}
