/*
 * Reads typed members out of a JSON object, with the first error held in the reader. Once a read
 * has failed, present() turns every later one into a no-op, so callers can issue a whole series of
 * reads and check ok() once at the end. The reader keeps only a reference to the object, which
 * must outlive it.
 */
#include "FieldReader.h"

#include <QJsonArray>

#include "WireNumbers.h"

bool FieldReader::present(const char* name, QJsonValue* value) const {
    if (!ok()) return false;
    *value = m_params.value(QLatin1String(name));
    return !value->isUndefined() && !value->isNull();
}

// The text is never empty, which matters because ok() tells failure by a non-empty m_error.
void FieldReader::fail(const char* name, const QString& what) {
    m_error = QStringLiteral("参数错误：%1 %2").arg(QLatin1String(name), what);
}

void FieldReader::read(const char* name, QString* out) {
    QJsonValue v;
    if (!present(name, &v)) return;
    if (!v.isString()) return fail(name, QStringLiteral("必须是文本"));
    *out = v.toString();
}

void FieldReader::read(const char* name, qint64* out) {
    QJsonValue v;
    if (!present(name, &v)) return;
    const auto integer = wire::integerFromJson(v);
    if (!integer) return fail(name, QStringLiteral("必须是整数"));
    *out = *integer;
}

void FieldReader::read(const char* name, float* out) {
    QJsonValue v;
    if (!present(name, &v)) return;
    const auto number = wire::floatFromJson(v);
    if (!number) return fail(name, QStringLiteral("必须是有限的数字"));
    *out = *number;
}

void FieldReader::read(const char* name, bool* out) {
    QJsonValue v;
    if (!present(name, &v)) return;
    if (!v.isBool()) return fail(name, QStringLiteral("必须是 true 或 false"));
    *out = v.toBool();
}

void FieldReader::read(const char* name, QList<float>* out) {
    QJsonValue v;
    if (!present(name, &v)) return;
    if (!v.isArray()) return fail(name, QStringLiteral("必须是数字数组"));
    // Collected aside, so a bad item halfway through leaves the caller's list as it was. An empty
    // array is valid and replaces the default with an empty list.
    QList<float> list;
    for (const QJsonValue& item : v.toArray()) {
        const auto number = wire::floatFromJson(item);
        if (!number) return fail(name, QStringLiteral("必须是数字数组"));
        list.append(*number);
    }
    *out = list;
}
