/*
 * Translates a font request into the font library's build options, runs the build, and hands back
 * either its failure or the paths of the font, specimen and report.
 */
#include "FontBuilder.h"

#include "FontBuild.h"

Result<FontBuildProducts> buildDraftFont(const FontBuildRequest& request,
                                         const FontBuildProgress& progress,
                                         const std::atomic_bool* cancel) {
    font::BuildOptions options;
    options.glyphFolders = request.folders;
    options.family = request.familyName;
    options.fontPath = request.fontPath;
    options.choicesPath = request.choicesPath;
    // The save panel asked before a font of that name was replaced.
    options.force = true;
    options.progress = progress;
    options.cancel = cancel;
    const Result<font::BuildSummary> built = font::buildFont(options);
    // The two results carry different value types, so a failure is converted and not returned as
    // it is.
    if (!built.ok()) return built.asFailure();
    return FontBuildProducts{built->fontPath, built->specimenPath, built->reportPath};
}
