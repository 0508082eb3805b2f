/*
 * Builds the version text from the string macros SCRIBORA_VERSION and SCRIBORA_BUILD_NUMBER.
 */
#include "ApplicationManager.h"

QString ApplicationManager::getClientVersion(bool containBuild) {
    const QString version = QStringLiteral(SCRIBORA_VERSION);
    if (!containBuild) return version;
    return QStringLiteral("%1 (build %2)").arg(version, QStringLiteral(SCRIBORA_BUILD_NUMBER));
}
