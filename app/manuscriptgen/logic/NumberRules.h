#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// How the generator form reads numbers from text and writes them back. Every rule works in
// the C locale, whatever the user's locale is.
namespace TemplateForm {

// Why a text is no number.
enum class Refusal {
    None,
    Empty,
    WhiteSpace,  // a space, tab or line break anywhere
    NonAscii,    // full-width digits, Chinese punctuation, …
    Malformed,   // the parse stops before the end ("12px", "1,5", "7.0" as an integer)
    OutOfRange,  // an integer beyond 64 bits
};

struct FloatParse {
    std::optional<float> value;
    Refusal refusal = Refusal::None;
};
struct IntegerParse {
    std::optional<qint64> value;
    Refusal refusal = Refusal::None;
};

// The number rule: the whole text as strtof reads it in the C locale (decimal, hexadecimal,
// inf, infinity, nan); refused when empty, when the parse stops early, or when the text holds
// white space or any non-ASCII character.
FloatParse parseNumber(QStringView text);
// The integer rule: an optional single sign and one or more digits 0-9, within 64 bits.
IntegerParse parseInteger(QStringView text);

// "%.6g" in the C locale, with ".0" added when the text has neither "." nor "e"; "inf",
// "-inf", "nan" for the values that are no numbers.
QString numberText(float value);
QString integerText(qint64 value);

// The centimetre label of a px text: "%.2f" of px2Cm when the text is a number, else "0".
QString centimetreLabel(QStringView pxText);

// The reference-line rule, one field: the length it adds to HorReflineList, if any.
std::optional<float> referenceLine(QStringView text);

}  // namespace TemplateForm
