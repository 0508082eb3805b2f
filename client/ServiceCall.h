#pragma once

#include <QStringList>
#include <QVariantMap>

#include "BaseDataEntity.h"

// Reads the named fields of a record into a call's parameter dictionary.
inline QVariantMap paramsFromRecord(const BaseDataEntity& record, const QStringList& names) {
    QVariantMap dict;
    for (const QString& name : names) dict.insert(name, record.valueForKey(name));
    return dict;
}
