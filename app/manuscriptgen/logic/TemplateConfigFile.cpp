/*
 * Saves a template record as indented JSON and reads such a file back. One key list governs both
 * directions: writing walks it, and reading refuses a key outside it. A default record serves as
 * the type sample for each value. The new record is built only after the whole object has passed,
 * so a refused file yields a message and no half-filled record.
 */
#include "TemplateConfigFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaType>
#include <cmath>

#include "WireValue.h"

namespace TemplateForm {

namespace {

// Below 2^128 - 2^103 a double rounds to a finite float.
bool isFloat(const QJsonValue& v) {
    return v.isDouble() && std::fabs(v.toDouble()) < 0x1.ffffffp127;
}

bool isInteger(const QJsonValue& v) {
    if (!v.isDouble()) return false;
    // An integer beyond 2^53 may not be exact as a double, so the variant type is asked first; the
    // tests below judge a number held as a double, passing 3.0 and refusing 3.5.
    if (v.toVariant().typeId() == QMetaType::LongLong) return true;
    const double d = v.toDouble();
    // Both limits are exact as doubles: -2^63 is itself a qint64, while 2^63 is one past the
    // largest, hence the strict upper test.
    return std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 &&
           d < 9223372036854775808.0;
}

// Whether value fits the kind of the field that sample holds.
bool fitsKind(const QVariant& sample, const QJsonValue& value) {
    switch (sample.typeId()) {
        case QMetaType::QString:
            return value.isString();
        case QMetaType::LongLong:
            return isInteger(value);
        case QMetaType::Float:
            // null stands for a length that JSON cannot write (inf, nan): it stays 0.
            return isFloat(value) || value.isNull();
        case QMetaType::Bool:
            return value.isBool();
        default:
            break;
    }
    // QList<float> has no built-in type id to use as a case label. An empty list fits; unlike a
    // single length, an entry may not be null.
    if (sample.metaType() == QMetaType::fromType<QList<float>>()) {
        if (!value.isArray()) return false;
        for (const QJsonValue& e : value.toArray())
            if (!isFloat(e)) return false;
        return true;
    }
    return false;
}

QString refused(const QString& why) {
    return QStringLiteral("所选文件不是模板参数配置：") + why;
}

}  // namespace

const QStringList& configKeys() {
    static const QStringList keys = [] {
        // Own fields only, and never the page address.
        QStringList out = TemplateParamItem().keys();
        for (const QString& k : BaseDataEntity().keys()) out.removeAll(k);
        out.removeAll(QStringLiteral("TemplateUrl"));
        return out;
    }();
    return keys;
}

QByteArray configJson(const TemplateParamItem& item) {
    QJsonObject object;
    // Fields still at their default are written too. QJsonObject sorts its keys, so the file does
    // not follow record order.
    for (const QString& k : configKeys())
        object.insert(k, WireValue::fromVariant(item.valueForKey(k)));
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

Result<std::shared_ptr<TemplateParamItem>> readConfigJson(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return Failure{refused(QStringLiteral("JSON 格式错误（第 %1 个字节附近：%2）")
                                   .arg(error.offset + 1)
                                   .arg(error.errorString()))};
    if (!doc.isObject()) return Failure{refused(QStringLiteral("内容不是一个参数对象"))};
    const QJsonObject object = doc.object();
    const TemplateParamItem sample;
    int known = 0;
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Checked before the value, so that the sample is asked only for keys the record itself
        // lists.
        if (!configKeys().contains(it.key()))
            return Failure{refused(QStringLiteral("不认识的参数“%1”").arg(it.key()))};
        if (!fitsKind(sample.valueForKey(it.key()), it.value()))
            return Failure{refused(QStringLiteral("参数“%1”的值类型不对").arg(it.key()))};
        ++known;
    }
    // An unknown key has already returned, so the count is 0 here only for an empty object.
    if (known == 0) return Failure{refused(QStringLiteral("没有任何模板参数"))};
    // The same filling rule as a service reply.
    return std::make_shared<TemplateParamItem>(JSON(QJsonValue(object)));
}

}  // namespace TemplateForm
