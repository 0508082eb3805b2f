#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <utility>

// A parsed JSON value. Any JSON text is accepted at the top level, scalars included.
class JSON {
public:
    JSON() = default;
    explicit JSON(QJsonValue value) : m_value(std::move(value)) {}

    // Invalid bytes give a null value.
    static JSON parse(const QByteArray& bytes);

    const QJsonValue& value() const { return m_value; }
    bool isNull() const { return m_value.isNull() || m_value.isUndefined(); }
    bool isObject() const { return m_value.isObject(); }
    bool isArray() const { return m_value.isArray(); }

    // The member under key; an undefined value when this is no object or has no such member.
    JSON operator[](const QString& key) const;

    // The elements in order: "0", "1", … for an array, member names for an object, nothing
    // for a scalar.
    QList<std::pair<QString, JSON>> items() const;

    QByteArray toJson() const;

private:
    QJsonValue m_value{QJsonValue::Null};
};
