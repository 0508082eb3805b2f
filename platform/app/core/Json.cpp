#include "Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

JSON JSON::parse(const QByteArray& bytes) {
    // A UTF-8 byte-order mark is no part of the value; Qt's own reader passes over it too.
    const QByteArrayView text = QByteArrayView(bytes).startsWith("\xEF\xBB\xBF")
                                    ? QByteArrayView(bytes).sliced(3)
                                    : QByteArrayView(bytes);
    // QJsonDocument takes only objects and arrays, so wrap the text in an array and insist
    // that it held exactly one value.
    QByteArray wrapped;
    wrapped.reserve(text.size() + 2);
    wrapped.append('[').append(text).append(']');
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return JSON();
    const QJsonArray array = doc.array();
    if (array.size() != 1) return JSON();
    return JSON(array.at(0));
}

JSON JSON::operator[](const QString& key) const {
    if (!m_value.isObject()) return JSON(QJsonValue(QJsonValue::Undefined));
    return JSON(m_value.toObject().value(key));
}

QList<std::pair<QString, JSON>> JSON::items() const {
    QList<std::pair<QString, JSON>> out;
    if (m_value.isArray()) {
        const QJsonArray array = m_value.toArray();
        out.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i)
            out.append({QString::number(i), JSON(array.at(i))});
    } else if (m_value.isObject()) {
        const QJsonObject object = m_value.toObject();
        out.reserve(object.size());
        for (auto it = object.begin(); it != object.end(); ++it)
            out.append({it.key(), JSON(it.value())});
    }
    return out;
}

QByteArray JSON::toJson() const {
    if (m_value.isObject()) return QJsonDocument(m_value.toObject()).toJson(QJsonDocument::Compact);
    if (m_value.isArray()) return QJsonDocument(m_value.toArray()).toJson(QJsonDocument::Compact);
    QByteArray wrapped = QJsonDocument(QJsonArray{m_value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}
