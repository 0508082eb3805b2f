#pragma once

#include <QJsonValue>
#include <QVariant>

// A record's value on the wire and in the generator's configuration file: 32-bit floats in
// their shortest decimal form, 64-bit integers exact, lists as arrays.
class WireValue {
public:
    WireValue() = delete;
    static QJsonValue fromVariant(const QVariant& value);
};
