#pragma once

#include "Result.h"

#include <QList>
#include <QString>

// The characters to write again as a character table: one a line, UTF-8, written
// atomically, so the generator can upload it as any other table.
Result<void> writeRetakeFile(const QString& path, const QList<char32_t>& characters);
QString retakeFileText(const QList<char32_t>& characters);
