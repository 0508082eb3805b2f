#pragma once

#include <QString>
#include <QStringList>

#include "CharTableComparison.h"

namespace CharTable {

// The four result files of a comparison, in write order, all in the folder of file 1:
// "A - B.txt", "B - A.txt", "A & B.txt", "A ^ B.txt" for files A.txt and B.txt.
QStringList resultFilePaths(const QString& path1, const QString& path2);

// Writes the four result files as character tables; every write is attempted. Returns the
// failure texts in write order, one a line: "" when all four were written. When both files have
// the same name but "1 - 2" and "2 - 1" differ, "2 - 1" is not written over "1 - 2": that
// write fails with a reason instead.
QString saveResults(const QString& path1, const QString& path2, const QStringList& only1,
                    const QStringList& only2, const QStringList& both, const QStringList& either);

}  // namespace CharTable
