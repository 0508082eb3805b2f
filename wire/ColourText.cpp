/*
 * Turns colour text into red, green, blue and opacity numbers and back; parsing checks the length
 * first, then each digit, and gives nothing at the first misfit.
 */
#include "ColourText.h"

namespace wire {

namespace {

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<Rgba> parseColourText(QStringView text) {
    QStringView s = text.trimmed();
    if (s.startsWith(QLatin1Char('#'))) s = s.sliced(1);
    if (s.size() != 3 && s.size() != 6 && s.size() != 8) return std::nullopt;
    int digits[8] = {};
    for (qsizetype i = 0; i < s.size(); ++i)
        if ((digits[i] = hexDigit(s[i])) < 0) return std::nullopt;
    // A single digit d stands for dd, and d * 16 + d is d * 17: F gives 15 * 17 = 255.
    if (s.size() == 3) return Rgba{digits[0] * 17, digits[1] * 17, digits[2] * 17, 255};
    const auto byte = [&digits](int i) { return digits[2 * i] * 16 + digits[2 * i + 1]; };
    return Rgba{byte(0), byte(1), byte(2), s.size() == 8 ? byte(3) : 255};
}

QString colourText(const Rgba& colour) {
    return QString::asprintf("#%02X%02X%02X", colour.r & 0xFF, colour.g & 0xFF, colour.b & 0xFF);
}

}  // namespace wire
