/*
 * Formats the system's machine id, or an id derived from the host name, as an upper-case UUID.
 */
#include "Machine.h"

#include <QRegularExpression>
#include <QSysInfo>
#include <QUuid>

QString Machine::getHardwareUUID() {
    QByteArray id = QSysInfo::machineUniqueId();
    static const QRegularExpression hex32(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    // Dashes go first, so an id already in UUID form passes the 32-digit test too.
    QString digits = QString::fromLatin1(id).remove(QLatin1Char('-'));
    if (!hex32.match(digits).hasMatch()) {
        // No usable machine id: derive a stable one from the host name.
        const QUuid uuid = QUuid::createUuidV5(QUuid(), QSysInfo::machineHostName());
        // Id128 gives 32 digits without braces or dashes, as the slicing below expects.
        digits = uuid.toString(QUuid::Id128);
    }
    digits = digits.toUpper();
    return QStringLiteral("%1-%2-%3-%4-%5")
        .arg(digits.mid(0, 8), digits.mid(8, 4), digits.mid(12, 4), digits.mid(16, 4),
             digits.mid(20, 12));
}
