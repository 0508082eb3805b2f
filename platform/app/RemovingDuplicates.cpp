/*
 * Filters a list in one pass, keeping an entry only when adding it makes the set of seen strings
 * grow.
 */
#include "RemovingDuplicates.h"

#include <QSet>

QStringList removingDuplicates(const QStringList& list) {
    QStringList result;
    result.reserve(list.size());
    QSet<QString> seen;
    seen.reserve(list.size());
    for (const QString& entry : list) {
        const qsizetype before = seen.size();
        seen.insert(entry);
        if (seen.size() != before) result.append(entry);
    }
    return result;
}
