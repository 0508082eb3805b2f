#pragma once

#include <QString>

#include "protocol/Result.h"

class ServiceContext;

// First start of a data folder: the two GB2312 character tables, the Noto CJK fonts that are
// installed, and one sample template. Runs once per data folder.
//
// SCRIBORA_SERVICE_FONT_DIR names the folder searched for the Noto CJK fonts (by default
// /usr/share/fonts/opentype/noto, where Debian's fonts-noto-cjk puts them).
Result<void> seedIfNew(ServiceContext& context);

// Puts a font file into the data folder's fonts/ (a hard link when the file system allows,
// else a copy) and registers it under name.
Result<void> installFont(ServiceContext& context, const QString& name, const QString& sourcePath);

struct TemplateParams;
// The parameters of the sample template: A4 portrait, 8 × 10 cells of 2 cm with a Tian grid
// and the hint above each cell, on the given table.
TemplateParams sampleTemplateParams(const QString& tableTitle);
