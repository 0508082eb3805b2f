#pragma once

#include <QColor>
#include <QString>

// Colour text of the template records.
class ColorHex {
public:
    ColorHex() = delete;
    // "#RRGGBB", upper case.
    static QString toHexString(const QColor& color);
    // Reads "#RGB", "#RRGGBB" or "#RRGGBBAA", with or without "#", any case; anything else
    // gives opaque black.
    static QColor hexString(const QString& text);
    // Whether hexString would read text as a colour rather than fall back to black.
    static bool isHexColor(const QString& text);
};
