#pragma once

#include <QJsonObject>
#include <QLatin1StringView>
#include <QList>
#include <QString>

// Reads typed members of a request's "Params". A missing or null member keeps the caller's
// default; a member of the wrong kind stops reading and leaves a refusal naming the field.
class FieldReader {
public:
    explicit FieldReader(const QJsonObject& params) : m_params(params) {}

    // Numbers follow the wire rules the client writes by (32-bit float range, 64-bit
    // integers); whether a value makes sense is for the checks that come after.
    void read(const char* name, QString* out);
    void read(const char* name, qint64* out);
    void read(const char* name, float* out);
    void read(const char* name, bool* out);
    void read(const char* name, QList<float>* out);
    // A key of the wire's lists (made from string literals, so its text ends in a zero).
    template <typename T>
    void read(QLatin1StringView name, T* out) {
        read(name.data(), out);
    }

    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }

private:
    bool present(const char* name, QJsonValue* value) const;
    void fail(const char* name, const QString& what);

    const QJsonObject& m_params;
    QString m_error;
};
