#pragma once

#include <QString>

#include "Result.h"

class ServiceContext;

// First start of a data folder: the two GB2312 character tables, the Noto CJK fonts that are
// installed, and one sample template. Runs once per data folder.
//
// SCRIBORA_SERVICE_FONT_DIR names the folder searched for the Noto CJK fonts (by default
// /usr/share/fonts/opentype/noto, where Debian's fonts-noto-cjk puts them).
Result<void> seedIfNew(ServiceContext& context);

// Registers a font under name and stores its file in the database.
Result<void> installFont(ServiceContext& context, const QString& name, const QString& sourcePath);

// Fonts listed before their files lived in the database: their files, still where they were
// added, are read into it, once, by whichever instance starts first. The files stay where they
// are. A file that has gone is reported, and its font is not served.
void moveFontFilesIntoDatabase(ServiceContext& context);

struct TemplateParams;
// The parameters of the sample template: A4 portrait, 8 × 10 cells of 2 cm with a Tian grid
// and the hint above each cell, on the given table.
TemplateParams sampleTemplateParams(const QString& tableTitle);
