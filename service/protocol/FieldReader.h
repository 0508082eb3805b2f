#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

// Reads typed members of a request's "Params". A missing or null member keeps the caller's
// default; a member of the wrong kind stops reading and leaves a refusal naming the field.
class FieldReader {
public:
    explicit FieldReader(const QJsonObject& params) : m_params(params) {}

    void text(const char* name, QString* out);
    void integer(const char* name, qint64* out);
    void real(const char* name, float* out);
    void boolean(const char* name, bool* out);
    void realList(const char* name, QList<float>* out);

    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }

private:
    bool present(const char* name, QJsonValue* value) const;
    void fail(const char* name, const QString& what);

    const QJsonObject& m_params;
    QString m_error;
};

// A float written the way the client writes it: the shortest decimal text that reads back
// as the same 32-bit float (595.28, never 595.280029296875), as a JSON number.
double shortestDouble(float value);
