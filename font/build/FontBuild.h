#pragma once

#include "BuildReport.h"
#include "DraftGlyphs.h"
#include "FontTools.h"
#include "Result.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// The whole build of the draft font, from cut folders to an installable OpenType font with its
// report and specimen beside it. Everything is made in temporary folders beside the results and
// renamed into place at the end: a failed or cancelled build leaves nothing half-written.
namespace font {

// The failure code of a result that exists already (and force was not given).
constexpr qint64 kOutputExists = 1;

struct BuildOptions {
    QStringList glyphFolders;  // cut folders, as scribora-slice wrote them
    QString family;
    QString fontPath;                               // "…/Name.otf"
    QString ufoPath;                                // where to keep the UFO; empty: it is not kept
    QString choicesPath;                            // empty: choices.json of the first folder
    bool force = false;                             // replace existing results
    std::function<void(const Progress&)> progress;  // from the calling thread
    const std::atomic_bool* cancel = nullptr;
};

struct BuildSummary {
    QString fontPath, reportPath, specimenPath, ufoPath;  // ufoPath empty when not kept
    BuildCounts counts;
};

// Beside the font: "report.json" and "Name.specimen.pdf" for "Name.otf".
QString reportPathFor(const QString& fontPath);
QString specimenPathFor(const QString& fontPath);

// What can be refused before any long work: the family, the paths (an existing result without
// force, or one that is not what it would replace), and the tools.
Result<FontTools> checkBuild(const BuildOptions& options);

// From glyphs already drawn (checkBuild first): UFO, font, sanitizer, report, specimen.
Result<BuildSummary> writeFont(const DraftGlyphsResult& draft, const FontTools& tools,
                               const BuildOptions& options);

// checkBuild, the choices, draftGlyphs, then writeFont.
Result<BuildSummary> buildFont(const BuildOptions& options);

}  // namespace font
