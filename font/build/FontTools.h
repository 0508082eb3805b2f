#pragma once

#include "Result.h"

#include <QString>

#include <atomic>

// The programs that make and check the font file, run with argument lists, never a shell.
namespace font {

struct FontTools {
    QString fontmake, sanitizer;  // absolute paths
};

// Both programs, found on PATH; missing ones are named with the Debian package to install.
Result<FontTools> findFontTools();

// Compiles the UFO into an OpenType (CFF) font at otf, whose folder must exist. Stops, failing,
// soon after cancel turns true.
Result<void> compileUfo(const FontTools& tools, const QString& ufo, const QString& otf,
                        const std::atomic_bool* cancel);

// Whether the font passes the OpenType sanitizer browsers use.
Result<void> sanitizeFont(const FontTools& tools, const QString& otf,
                          const std::atomic_bool* cancel);

// The failure of a step stopped by its cancel flag.
QString cancelledText();

}  // namespace font
