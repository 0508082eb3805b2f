#pragma once

#include <QByteArray>
#include <QString>

// Small helpers for writing SVG and JSON text by hand: the renderer writes tens of thousands
// of numbers per template, so they skip QString formatting.
namespace svg {

// A length with at most two decimals, trailing zeros dropped ("12", "12.5", "-0.25").
void appendNumber(QByteArray& out, double value);
// text without what no page may hold: controls other than tab and line breaks,
// noncharacters (U+FFFE, U+FDD0, …) and anything that is not a Unicode scalar value.
QString pageText(const QString& text);
// Text escaped for XML character data and attribute values, after pageText.
void appendEscaped(QByteArray& out, const QString& text);
QByteArray escaped(const QString& text);
// A quoted CSS string of text with every character outside [A-Za-z0-9 _-] as a hex escape
// (\26 and a space for "&"). It means the same inside <style>, where entities are not decoded, and
// in an XML attribute, where nothing in it needs an entity.
QByteArray cssString(const QString& text, char quote = '"');

}  // namespace svg
