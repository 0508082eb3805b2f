#include "ResultFiles.h"

#include <QDir>
#include <QFileInfo>

#include "Messages.h"
#include "TxtFileReaderWriter.h"
#include "UnicodeCharacterConverter.h"

namespace CharTable {

QStringList resultFilePaths(const QString& path1, const QString& path2) {
    // The last path component without its last extension: "a.b.txt" gives "a.b".
    const QString name1 = QFileInfo(path1).completeBaseName();
    const QString name2 = QFileInfo(path2).completeBaseName();
    const QDir folder = QFileInfo(path1).dir();
    return {folder.filePath(name1 + QStringLiteral(" - ") + name2 + QStringLiteral(".txt")),
            folder.filePath(name2 + QStringLiteral(" - ") + name1 + QStringLiteral(".txt")),
            folder.filePath(name1 + QStringLiteral(" & ") + name2 + QStringLiteral(".txt")),
            folder.filePath(name1 + QStringLiteral(" ^ ") + name2 + QStringLiteral(".txt"))};
}

QString saveResults(const QString& path1, const QString& path2, const QStringList& only1,
                    const QStringList& only2, const QStringList& both, const QStringList& either) {
    const QStringList paths = resultFilePaths(path1, path2);
    const QStringList* lists[] = {&only1, &only2, &both, &either};
    QStringList failures;
    for (int i = 0; i < 4; ++i) {
        // Two different tables of the same name: the second write would silently replace the
        // first with other content. (The same table twice gives two empty lists: no loss.)
        if (i == 1 && paths[1] == paths[0] && only2 != only1) {
            failures += Messages::sameNameNotSaved(QFileInfo(paths[1]).fileName());
            continue;
        }
        const QString failure = TxtFileReaderWriter::saveStringToFile(
            paths[i], UnicodeCharacterConverter::hexUnicodes2Characters(*lists[i]));
        if (!failure.isEmpty()) failures += failure;
    }
    // One failure a line.
    return failures.join(u'\n');
}

}  // namespace CharTable
