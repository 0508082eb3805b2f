#pragma once

#include <QString>

#include <optional>

// The fonts the PDF renderer draws text with, besides those installed on the machine.
//
// librsvg lays text out with pango, which finds fonts through fontconfig. Both keep
// process-wide or per-thread state, so this is how the renderer shares it:
// - Fontconfig never learns a font into the configuration other threads may be reading. Each
//   new font file gives a new configuration, built under one lock from scratch (the
//   machine's fonts and every file given so far) and only then published.
// - Pango keeps one font map per thread (librsvg draws with the calling thread's). A thread
//   switches its own font map to the newest configuration in useOnThisThread(), between two
//   documents; no thread ever touches another thread's font map.
// - Each file is known under a family name of its own, given by fontconfig as it scans the
//   file, so no installed font that happens to share its family name can stand in for it.
namespace pdffonts {

// The family under which the renderer finds face of the font file at path: the face whose
// family is preferredFamily, or the file's first face. The file must not change while the
// process runs. Nothing when fontconfig cannot read it. Any thread; the first call for a file
// takes tens of milliseconds.
std::optional<QString> familyOf(const QString& path, const QString& preferredFamily);

// Lets text drawn on the calling thread from now on use every font familyOf has given.
void useOnThisThread();

}  // namespace pdffonts
