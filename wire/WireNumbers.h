#pragma once

#include <QJsonValue>
#include <QtGlobal>
#include <optional>

// Numbers as client and service write and read them.
namespace wire {

// A 32-bit float from a JSON number: finite, and small enough to round to a finite float.
// The shortest text of FLT_MAX, 3.4028235e+38, lies just above FLT_MAX and still reads as it.
std::optional<float> floatFromDouble(double value);
std::optional<float> floatFromJson(const QJsonValue& value);

// A 32-bit float as a JSON number: the shortest decimal that reads back as the same float
// (595.28, never 595.280029296875).
double floatToJson(float value);

// A 64-bit integer from a JSON number: integral and within the signed 64-bit range, exact
// when the text was an integer that fits.
std::optional<qint64> integerFromJson(const QJsonValue& value);
std::optional<qint64> integerFromDouble(double value);

}  // namespace wire
