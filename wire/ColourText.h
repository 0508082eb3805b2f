#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// Colour text of the template records.
namespace wire {

struct Rgba {
    int r = 0, g = 0, b = 0, a = 255;
};

// Reads "#RGB", "#RRGGBB" or "#RRGGBBAA", with or without "#", any case, white space around
// allowed; nothing for any other text.
std::optional<Rgba> parseColourText(QStringView text);

// "#RRGGBB", upper case; the opacity is not written.
QString colourText(const Rgba& colour);

}  // namespace wire
