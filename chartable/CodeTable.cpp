/*
 * Converts between a list of entries and one text.
 */
#include "CodeTable.h"

QString CodeTable::write(const QStringList& entries) {
    return entries.join(QStringLiteral("\r\n"));
}

// Splits at CR LF alone, so a lone LF stays inside its entry, and an empty text gives one empty
// entry.
QStringList CodeTable::read(const QString& text) {
    return text.split(QStringLiteral("\r\n"));
}
