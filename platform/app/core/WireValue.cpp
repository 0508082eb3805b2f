/*
 * Turns a QVariant into the JSON value that stands for it, choosing by the variant's exact type
 * id. Lists and maps call fromVariant again for each element, so the same rules hold at any depth.
 * Types without a rule here are left to Qt's own conversion.
 */
#include "WireValue.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>

#include "WireNumbers.h"

QJsonValue WireValue::fromVariant(const QVariant& value) {
    switch (value.typeId()) {
        // Kept apart from Double: 0.1f widened to a double would be written as
        // 0.10000000149011612.
        case QMetaType::Float:
            return wire::floatToJson(value.toFloat());
        case QMetaType::Double:
            return value.toDouble();
        case QMetaType::Bool:
            return value.toBool();
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::Long:
            return value.toLongLong();
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
        case QMetaType::ULong:
            return static_cast<qint64>(value.toULongLong());
        case QMetaType::QString:
            return value.toString();
        case QMetaType::QStringList:
            return QJsonArray::fromStringList(value.toStringList());
        case QMetaType::QVariantList: {
            QJsonArray array;
            for (const QVariant& e : value.toList()) array.append(fromVariant(e));
            return array;
        }
        case QMetaType::QVariantMap: {
            QJsonObject object;
            const QVariantMap map = value.toMap();
            for (auto it = map.begin(); it != map.end(); ++it)
                object.insert(it.key(), fromVariant(it.value()));
            return object;
        }
        default:
            break;
    }
    // QList<float> has no built-in type id to serve as a case label, so it is compared at run
    // time.
    if (value.metaType() == QMetaType::fromType<QList<float>>()) {
        QJsonArray array;
        for (float f : value.value<QList<float>>()) array.append(wire::floatToJson(f));
        return array;
    }
    // A null QString never gets here: its case above has already sent it as an empty string.
    if (!value.isValid() || value.isNull()) return QJsonValue::Null;
    return QJsonValue::fromVariant(value);
}
