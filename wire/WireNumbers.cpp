#include "WireNumbers.h"

#include <QVariant>
#include <charconv>
#include <cmath>

namespace wire {

std::optional<float> floatFromDouble(double value) {
    // Anything below 2^128 - 2^103 rounds to a finite float.
    constexpr double kFloatLimit = 0x1.ffffffp127;
    if (!std::isfinite(value) || std::fabs(value) >= kFloatLimit) return std::nullopt;
    return static_cast<float>(value);
}

std::optional<float> floatFromJson(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    return floatFromDouble(value.toDouble());
}

double floatToJson(float value) {
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    double d = 0;
    std::from_chars(buffer, written.ptr, d);
    return d;
}

std::optional<qint64> integerFromDouble(double value) {
    // 2^63 is exactly representable; anything at or above it does not fit.
    if (!std::isfinite(value) || value != std::trunc(value) || value < -9223372036854775808.0 ||
        value >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(value);
}

std::optional<qint64> integerFromJson(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    // Integer texts that fit arrive as qint64 and stay exact; others as double.
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong) return variant.toLongLong();
    return integerFromDouble(value.toDouble());
}

}  // namespace wire
