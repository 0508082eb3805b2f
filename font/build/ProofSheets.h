#pragma once

#include "Result.h"

#include <QList>
#include <QString>

#include <atomic>

// A PDF to look the new font over (A4): every glyph in a grid with its code beneath, then a
// passage of running text set in the font. Needs a QGuiApplication.
namespace font {

Result<void> writeSpecimen(const QString& fontPath, const QString& pdfPath, const QString& family,
                           const QList<char32_t>& characters, const std::atomic_bool* cancel);

}  // namespace font
