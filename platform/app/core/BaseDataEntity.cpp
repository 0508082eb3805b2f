/*
 * Gives records access to their fields by name through a table of typed pointers into the object
 * itself. Constructors fill the table, and reads, writes and JSON loading then look a field up and
 * dispatch on its pointer type with std::visit. Variants and JSON values have separate conversion
 * rules, but both check the kind strictly and leave a field untouched when a value does not fit.
 */
#include "BaseDataEntity.h"

#include <QJsonArray>
#include <QJsonObject>
#include <limits>

#include "WireNumbers.h"

namespace {

using wire::floatFromDouble;
using wire::floatFromJson;
using wire::integerFromJson;

// Bool and QString are left out on purpose of strictness: QVariant would convert true or "12" to a
// number, but here they are refused.
bool isNumberVariant(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
            return true;
        default:
            return false;
    }
}

bool isIntegerVariant(const QVariant& v) {
    return isNumberVariant(v) && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float;
}

std::optional<qint64> variantToInt64(const QVariant& v) {
    if (!isNumberVariant(v)) return std::nullopt;
    // Unsigned 64-bit values are range-checked before the signed conversion; 9223372036854775808,
    // one above the qint64 maximum, gives nullopt instead of wrapping negative.
    if (v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::ULong) {
        const qulonglong u = v.toULongLong();
        if (u > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) return std::nullopt;
        return static_cast<qint64>(u);
    }
    if (isIntegerVariant(v)) return v.toLongLong();
    // Only Double and Float get this far; whether they count as integers is left to the wire rule.
    return wire::integerFromDouble(v.toDouble());
}

// Takes a ready QList<float> as it is, or converts a QVariantList element by element. One unfit
// element refuses the whole list, so no shortened list gets through.
std::optional<QList<float>> variantToFloatList(const QVariant& v) {
    if (v.metaType() == QMetaType::fromType<QList<float>>()) return v.value<QList<float>>();
    if (v.typeId() != QMetaType::QVariantList) return std::nullopt;
    QList<float> out;
    for (const QVariant& e : v.toList()) {
        if (!isNumberVariant(e)) return std::nullopt;
        const auto f = floatFromDouble(e.toDouble());
        if (!f) return std::nullopt;
        out.append(*f);
    }
    return out;
}

std::optional<QStringList> variantToStringList(const QVariant& v) {
    if (v.typeId() == QMetaType::QStringList) return v.toStringList();
    if (v.typeId() != QMetaType::QVariantList) return std::nullopt;
    QStringList out;
    for (const QVariant& e : v.toList()) {
        if (e.typeId() != QMetaType::QString) return std::nullopt;
        out.append(e.toString());
    }
    return out;
}

}  // namespace

BaseDataEntity::BaseDataEntity() {
    // The base constructor runs before any derived one, which puts the base fields first in the
    // table and in keys().
    addFields({SCRIBORA_BASE_FIELDS(SCRIBORA_RECORD_ENTRY)});
}

void BaseDataEntity::addFields(std::initializer_list<FieldEntry> fields) {
    // Only the name is copied; ref keeps pointing at the record's member, so the entry is valid
    // just as long as the record.
    for (const FieldEntry& f : fields) m_fields.push_back({QString::fromLatin1(f.name), f.ref});
}

// A linear search in which the first match wins: a later field registered under the same name
// could not be reached by name.
const BaseDataEntity::Field* BaseDataEntity::find(const QString& name) const {
    for (const Field& f : m_fields)
        if (f.name == name) return &f;
    return nullptr;
}

QStringList BaseDataEntity::keys() const {
    QStringList out;
    out.reserve(static_cast<qsizetype>(m_fields.size()));
    for (const Field& f : m_fields) out.append(f.name);
    return out;
}

bool BaseDataEntity::hasKey(const QString& name) const {
    return find(name) != nullptr;
}

QVariant BaseDataEntity::valueForKey(const QString& name) const {
    const Field* f = find(name);
    if (!f) return {};
    // The field's current value is copied into the variant, so changing the result does not change
    // the record.
    return std::visit([](auto* p) { return QVariant::fromValue(*p); }, f->ref);
}

bool BaseDataEntity::setValueForKey(const QString& name, const QVariant& value) {
    const Field* f = find(name);
    if (!f) return false;
    return std::visit(
        [&value](auto* p) -> bool {
            using T = std::remove_pointer_t<decltype(p)>;
            if constexpr (std::is_same_v<T, QString>) {
                if (value.typeId() != QMetaType::QString) return false;
                *p = value.toString();
            } else if constexpr (std::is_same_v<T, qint64>) {
                const auto v = variantToInt64(value);
                if (!v) return false;
                *p = *v;
            } else if constexpr (std::is_same_v<T, float>) {
                if (!isNumberVariant(value)) return false;
                // Floats go through double and the wire conversion, which may refuse a value;
                // integer variants are accepted here too.
                const auto v = floatFromDouble(value.toDouble());
                if (!v) return false;
                *p = *v;
            } else if constexpr (std::is_same_v<T, bool>) {
                if (value.typeId() != QMetaType::Bool) return false;
                *p = value.toBool();
            } else if constexpr (std::is_same_v<T, QStringList>) {
                const auto v = variantToStringList(value);
                if (!v) return false;
                *p = *v;
            } else if constexpr (std::is_same_v<T, QList<float>>) {
                const auto v = variantToFloatList(value);
                if (!v) return false;
                *p = *v;
            } else {
                // The condition depends on T, so it stops the build only when FieldRef gains a
                // type that no branch above handles.
                static_assert(sizeof(T) == 0, "a field kind without a rule");
            }
            return true;
        },
        f->ref);
}

// The JSON counterpart of setValueForKey, with the same pointer dispatch. A null fails every kind
// test here, so it cannot clear a field.
bool BaseDataEntity::assignJson(const FieldRef& ref, const QJsonValue& value) {
    return std::visit(
        [&value](auto* p) -> bool {
            using T = std::remove_pointer_t<decltype(p)>;
            if constexpr (std::is_same_v<T, QString>) {
                if (!value.isString()) return false;
                *p = value.toString();
            } else if constexpr (std::is_same_v<T, qint64>) {
                const auto v = integerFromJson(value);
                if (!v) return false;
                *p = *v;
            } else if constexpr (std::is_same_v<T, float>) {
                const auto v = floatFromJson(value);
                if (!v) return false;
                *p = *v;
            } else if constexpr (std::is_same_v<T, bool>) {
                if (!value.isBool()) return false;
                *p = value.toBool();
            } else if constexpr (std::is_same_v<T, QStringList>) {
                if (!value.isArray()) return false;
                // Built aside and assigned only after the last element passes: ["a", 1] leaves the
                // old list whole instead of storing just "a".
                QStringList out;
                for (const QJsonValue& e : value.toArray()) {
                    if (!e.isString()) return false;
                    out.append(e.toString());
                }
                *p = out;
            } else if constexpr (std::is_same_v<T, QList<float>>) {
                if (!value.isArray()) return false;
                QList<float> out;
                for (const QJsonValue& e : value.toArray()) {
                    const auto f = floatFromJson(e);
                    if (!f) return false;
                    out.append(*f);
                }
                *p = out;
            } else {
                static_assert(sizeof(T) == 0, "a field kind without a rule");
            }
            return true;
        },
        ref);
}

void BaseDataEntity::setValue(const JSON& json, const QStringList& excludedKeys) {
    if (!json.isObject()) return;
    const QJsonObject object = json.value().toObject();
    // The loop runs over the record's fields, not the object's members, so unknown keys are never
    // looked at.
    for (const Field& f : m_fields) {
        if (excludedKeys.contains(f.name)) continue;
        const auto it = object.constFind(f.name);
        if (it == object.constEnd()) continue;
        // The result is ignored, so one unfit member does not keep the remaining fields from being
        // loaded.
        assignJson(f.ref, it.value());
    }
}

void BaseDataEntity::clearException() {
    m_Exception = false;
    m_ExceptionMessage.clear();
    m_ErrorCode = 0;
}
