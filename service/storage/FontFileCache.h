#pragma once

#include <QString>

#include <optional>

class CatalogueStore;

// The file of the font named name, copied out of the database into folder on first use, for
// libraries that read fonts from files only (the PDF renderer). The copy is named after a
// digest of the font's file name and size, so no outside name makes a path; the folder and the
// copies are its owner's only. Nothing when there is no such font, its file is not in the
// database, or the copy cannot be made. On the thread of the store's connection: the first use
// of a font reads all of it, a piece at a time.
std::optional<QString> cachedFontFile(const CatalogueStore& store, const QString& folder,
                                      const QString& name);
