#include "FieldReader.h"

#include <QJsonArray>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

bool toFloat(const QJsonValue& value, float* out) {
    if (!value.isDouble()) return false;
    const double d = value.toDouble();
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) return false;
    *out = static_cast<float>(d);
    return true;
}

}  // namespace

bool FieldReader::present(const char* name, QJsonValue* value) const {
    if (!ok()) return false;
    *value = m_params.value(QLatin1String(name));
    return !value->isUndefined() && !value->isNull();
}

void FieldReader::fail(const char* name, const QString& what) {
    m_error = QStringLiteral("参数错误：%1 %2").arg(QLatin1String(name), what);
}

void FieldReader::text(const char* name, QString* out) {
    QJsonValue v;
    if (!present(name, &v)) return;
    if (!v.isString()) return fail(name, QStringLiteral("必须是文本"));
    *out = v.toString();
}

void FieldReader::integer(const char* name, qint64* out) {
    QJsonValue v;
    if (!present(name, &v)) return;
    const double d = v.toDouble();
    if (!v.isDouble() || !std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > 9.0e15)
        return fail(name, QStringLiteral("必须是整数"));
    *out = v.toInteger();
}

void FieldReader::real(const char* name, float* out) {
    QJsonValue v;
    if (!present(name, &v)) return;
    if (!toFloat(v, out)) return fail(name, QStringLiteral("必须是有限的数字"));
}

void FieldReader::boolean(const char* name, bool* out) {
    QJsonValue v;
    if (!present(name, &v)) return;
    if (!v.isBool()) return fail(name, QStringLiteral("必须是 true 或 false"));
    *out = v.toBool();
}

void FieldReader::realList(const char* name, QList<float>* out) {
    QJsonValue v;
    if (!present(name, &v)) return;
    if (!v.isArray()) return fail(name, QStringLiteral("必须是数字数组"));
    QList<float> list;
    for (const QJsonValue& item : v.toArray()) {
        float f = 0;
        if (!toFloat(item, &f)) return fail(name, QStringLiteral("必须是数字数组"));
        list.append(f);
    }
    *out = list;
}

double shortestDouble(float value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer - 1, value);
    *result.ptr = '\0';
    return std::strtod(buffer, nullptr);
}
