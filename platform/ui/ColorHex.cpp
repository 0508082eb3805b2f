/*
 * Carries colours between QColor and the wire colour text functions, with opaque black standing in
 * for an invalid colour or text that does not parse.
 */
#include "ColorHex.h"

#include "ColourText.h"

QString ColorHex::toHexString(const QColor& color) {
    const QColor c = color.isValid() ? color.toRgb() : QColor(Qt::black);
    return wire::colourText({c.red(), c.green(), c.blue(), c.alpha()});
}

QColor ColorHex::hexString(const QString& text) {
    const auto rgba = wire::parseColourText(text);
    return rgba ? QColor(rgba->r, rgba->g, rgba->b, rgba->a) : QColor(0, 0, 0);
}

bool ColorHex::isHexColor(const QString& text) {
    return wire::parseColourText(text).has_value();
}
