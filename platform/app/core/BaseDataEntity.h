#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <variant>
#include <vector>

#include "Json.h"

// The base record of every item record. Every field, inherited or own, is reachable by its
// name, which is also its JSON key. Records are reference objects (std::shared_ptr) and are
// never copied: the field table points into the object itself.
class BaseDataEntity {
public:
    BaseDataEntity();
    virtual ~BaseDataEntity() = default;
    BaseDataEntity(const BaseDataEntity&) = delete;
    BaseDataEntity& operator=(const BaseDataEntity&) = delete;

    virtual QString Guid() const { return m_guid; }
    virtual void setGuid(const QString& v) { m_guid = v; }
    virtual qint64 Id() const { return m_id; }
    virtual void setId(qint64 v) { m_id = v; }
    virtual bool IsDisabled() const { return m_isDisabled; }
    virtual void setIsDisabled(bool v) { m_isDisabled = v; }
    virtual qint64 ErrorCode() const { return m_errorCode; }
    virtual void setErrorCode(qint64 v) { m_errorCode = v; }
    virtual bool Exception() const { return m_exception; }
    virtual void setException(bool v) { m_exception = v; }
    virtual QString ExceptionMessage() const { return m_exceptionMessage; }
    virtual void setExceptionMessage(const QString& v) { m_exceptionMessage = v; }
    virtual QString TimeStamp() const { return m_timeStamp; }
    virtual void setTimeStamp(const QString& v) { m_timeStamp = v; }
    virtual QString DateStamp() const { return m_dateStamp; }
    virtual void setDateStamp(const QString& v) { m_dateStamp = v; }

    // Writes every member of an object whose key names a field and is not excluded. A member
    // of the wrong kind, a null, or an unknown key leaves its field as it was.
    virtual void setValue(const JSON& json, const QStringList& excludedKeys);
    // Exception false, no message, error code 0.
    virtual void clearException();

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
    // Derived records register their own fields in declaration order from their constructor.
    void addField(const char* name, FieldRef ref);

private:
    struct Field {
        QString name;
        FieldRef ref;
    };
    const Field* find(const QString& name) const;
    static bool assignJson(const FieldRef& ref, const QJsonValue& value);

    std::vector<Field> m_fields;
    QString m_guid;
    qint64 m_id = 0;
    bool m_isDisabled = false;
    qint64 m_errorCode = 0;
    bool m_exception = false;
    QString m_exceptionMessage;
    QString m_timeStamp;
    QString m_dateStamp;
};
