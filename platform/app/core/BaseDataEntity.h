#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <initializer_list>
#include <variant>
#include <vector>

#include "Json.h"
#include "RecordFields.h"
#include "RecordKeys.h"

// The base record of every item record. Every field, inherited or own, is reachable by its
// name, which is also its JSON key. Records are reference objects (std::shared_ptr) and are
// never copied: the field table points into the object itself.
class BaseDataEntity {
public:
    BaseDataEntity();
    virtual ~BaseDataEntity() = default;
    BaseDataEntity(const BaseDataEntity&) = delete;
    BaseDataEntity& operator=(const BaseDataEntity&) = delete;

    SCRIBORA_BASE_FIELDS(SCRIBORA_RECORD_ACCESSORS)

    // Writes every member of an object whose key names a field and is not excluded. A member
    // of the wrong kind, a null, or an unknown key leaves its field as it was.
    void setValue(const JSON& json, const QStringList& excludedKeys);
    // Exception false, no message, error code 0.
    void clearException();

    // The value as a variant: QString, qint64, float, bool, QStringList or QList<float>.
    // An invalid QVariant for an unknown name.
    QVariant valueForKey(const QString& name) const;
    // False when there is no such field or the value's kind does not fit it.
    bool setValueForKey(const QString& name, const QVariant& value);
    // Every field name in declaration order, base fields first.
    QStringList keys() const;
    bool hasKey(const QString& name) const;

protected:
    using FieldRef = std::variant<QString*, qint64*, float*, bool*, QStringList*, QList<float>*>;
    struct FieldEntry {
        const char* name;
        FieldRef ref;
    };
    // Derived records register their own fields in declaration order from their constructor.
    void addFields(std::initializer_list<FieldEntry> fields);

private:
    struct Field {
        QString name;
        FieldRef ref;
    };
    const Field* find(const QString& name) const;
    static bool assignJson(const FieldRef& ref, const QJsonValue& value);

    std::vector<Field> m_fields;
    SCRIBORA_BASE_FIELDS(SCRIBORA_RECORD_MEMBER)
};
