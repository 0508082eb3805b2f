/*
 * Builds records and lists from one parsed JSON value and reports the first broken rule as text,
 * where an empty text means success. A record first has its own values written back into it, then
 * travels through a request body and is rebuilt from the parameters found there. Lists are checked
 * only for their item count and for null items. The templates rely on keys(), valueForKey(),
 * setValueForKey() and a constructor taking JSON, so a record type needs these to be added here.
 */
#include "RecordsFuzzEntry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariantMap>

#include "BaseClient.h"
#include "TemplateFontItem.h"
#include "TemplateFontList.h"
#include "TemplateFontTableItem.h"
#include "TemplateFontTableList.h"
#include "TemplateParamItem.h"
#include "TemplateParamList.h"
#include "UserItem.h"

namespace {

// A text survives UTF-8 only when it holds no lone surrogate; such texts cannot round-trip.
bool survivesUtf8(const QVariant& v) {
    if (v.typeId() == QMetaType::QString)
        return QString::fromUtf8(v.toString().toUtf8()) == v.toString();
    // One lone surrogate in any element is enough to make the whole list unfit for comparison.
    if (v.typeId() == QMetaType::QStringList) {
        for (const QString& s : v.toStringList())
            if (QString::fromUtf8(s.toUtf8()) != s) return false;
    }
    return true;
}

// Every field written back through the key-value access must be accepted and unchanged, and a
// record sent as call parameters must come back from the wire equal.
template <class Record>
QString checkRecord(const Record& record, const char* what) {
    QVariantMap dict;
    for (const QString& key : record.keys()) {
        const QVariant value = record.valueForKey(key);
        if (!value.isValid()) return QStringLiteral("%1.%2: no value").arg(what, key);
        dict.insert(key, value);
    }
    const QByteArray body = BaseClient::requestBody(dict, "Fuzz", "key");
    const JSON params = JSON::parse(body)["Params"];
    // This also catches a body that fails to parse, because it then has no object under Params.
    if (!params.isObject()) return QStringLiteral("%1: request body does not parse").arg(what);
    const Record back(params);
    for (const QString& key : record.keys()) {
        const QVariant before = record.valueForKey(key);
        // Only the comparison is skipped: the value has already gone into the body, so serialising
        // and parsing it is still exercised.
        if (!survivesUtf8(before)) continue;
        if (back.valueForKey(key) != before)
            return QStringLiteral("%1.%2: changed on the wire: %3 -> %4")
                .arg(what, key, params[key].toJson(), back.valueForKey(key).toString());
    }
    return {};
}

template <class Record>
QString checkSetters(Record& record, const char* what) {
    for (const QString& key : record.keys()) {
        const QVariant value = record.valueForKey(key);
        if (!record.setValueForKey(key, value))
            return QStringLiteral("%1.%2: own value refused").arg(what, key);
        // Read again after the write, since a setter can accept a value and still store something
        // different.
        if (record.valueForKey(key) != value)
            return QStringLiteral("%1.%2: own value changed").arg(what, key);
    }
    return {};
}

// The setters run first on the same record, so the wire trip starts from the values they stored.
template <class Record>
QString checkItem(const JSON& json, const char* what) {
    Record record(json);
    if (QString e = checkSetters(record, what); !e.isEmpty()) return e;
    return checkRecord(record, what);
}

template <class List>
QString checkList(const JSON& json, const char* what) {
    const List list(json);
    // Input that is not an array must give an empty list, while [1,null] must give two items
    // although neither element is an object.
    const qsizetype expected = json.isArray() ? json.value().toArray().size() : 0;
    if (list.list().size() != expected)
        return QStringLiteral("%1: %2 items for %3 elements")
            .arg(what)
            .arg(list.list().size())
            .arg(expected);
    for (const auto& item : list.list())
        if (!item) return QStringLiteral("%1: null item").arg(what);
    return {};
}

}  // namespace

QString fuzzRecordsOnce(const uint8_t* data, size_t size) {
    // fromRawData does not copy, so the caller's bytes must stay alive and unchanged while the
    // array is in use.
    const JSON json = JSON::parse(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    // All the checks run before any result is looked at; the order here decides which failure is
    // reported.
    const QString checks[] = {
        checkItem<TemplateParamItem>(json, "TemplateParamItem"),
        checkItem<TemplateFontItem>(json, "TemplateFontItem"),
        checkItem<TemplateFontTableItem>(json, "TemplateFontTableItem"),
        checkItem<UserItem>(json, "UserItem"),
        checkList<TemplateParamList>(json, "TemplateParamList"),
        checkList<TemplateFontList>(json, "TemplateFontList"),
        checkList<TemplateFontTableList>(json, "TemplateFontTableList"),
    };
    for (const QString& e : checks)
        if (!e.isEmpty()) return e;
    return {};
}
