#pragma once

#include "DraftGlyphs.h"
#include "Result.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// What 生成字体 asks of the font library, and what it gets back.
struct FontBuildRequest {
    QStringList folders;
    QString familyName;
    QString fontPath;     // the OTF to write
    QString choicesPath;  // the designer's choices
};

struct FontBuildProducts {
    QString fontPath;
    QString specimenPath;  // the specimen PDF beside the font
    QString reportPath;
};

using FontBuildProgress = std::function<void(const font::Progress&)>;
// Runs on a thread of its own; stops soon after cancel turns true.
using FontBuilder = std::function<Result<FontBuildProducts>(const FontBuildRequest& request,
                                                            const FontBuildProgress& progress,
                                                            const std::atomic_bool* cancel)>;

// The font library's builder: cut folders to the OTF, its report and its specimen.
Result<FontBuildProducts> buildDraftFont(const FontBuildRequest& request,
                                         const FontBuildProgress& progress,
                                         const std::atomic_bool* cancel);
