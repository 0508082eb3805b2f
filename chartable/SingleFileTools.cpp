#include "SingleFileTools.h"

#include <QDir>
#include <QFileInfo>

#include "CodeTable.h"
#include "RemovingDuplicates.h"
#include "UnicodeCharacterConverter.h"

namespace CharTable {

namespace {

// Appends the characters of one line's readable codes; false when a code was left out. A
// character that no code names is never written as U+FFFD: it would pass for a character of
// the table.
bool appendReadable(QStringView line, QString& out) {
    using C = UnicodeCharacterConverter;
    const qsizetype before = out.size();
    if (C::appendCharacters(line, out)) return true;
    out.truncate(before);
    // Code by code, as appendCharacters reads them (apart by white space).
    qsizetype i = 0;
    while (i < line.size()) {
        while (i < line.size() && line.at(i).isSpace()) ++i;
        const qsizetype start = i;
        while (i < line.size() && !line.at(i).isSpace()) ++i;
        if (i == start) break;
        const qsizetype kept = out.size();
        if (!C::appendCharacters(line.mid(start, i - start), out)) out.truncate(kept);
    }
    return false;
}

}  // namespace

QString charactersToCodeTable(const QString& characters) {
    return CodeTable::write(UnicodeCharacterConverter::characters2HexUnicodes(characters));
}

QString codeTableToCharacters(const QString& codeTable) {
    return readCodeTable(codeTable).characters;
}

CodeTableCharacters readCodeTable(const QString& codeTable) {
    using C = UnicodeCharacterConverter;
    CodeTableCharacters result;
    result.characters.reserve(codeTable.size() / 2);
    qsizetype line = 0;
    for (const QString& entry : CodeTable::read(codeTable)) {
        // An entry is one line of a CR LF table, or several of a table with other line ends.
        qsizetype start = 0;
        for (qsizetype i = 0; i <= entry.size(); ++i) {
            if (i < entry.size() && !C::isLineBreak(entry.at(i).unicode())) continue;
            ++line;
            if (!appendReadable(QStringView(entry).mid(start, i - start), result.characters))
                result.unreadableLines.append(line);
            start = i + 1;
        }
    }
    return result;
}

QString proposedOutputPath(const QString& inputPath, Tool tool) {
    const QFileInfo input(inputPath);
    const QString operation = tool == Tool::ToCodes        ? QStringLiteral("编码")
                              : tool == Tool::ToCharacters ? QStringLiteral("字符")
                                                           : QStringLiteral("去重");
    return input.dir().filePath(input.completeBaseName() + u'_' + operation +
                                QStringLiteral(".txt"));
}

QString removeRepeatedCharacters(const QString& characters) {
    return removeRepeats(characters).characters;
}

RepeatsRemoved removeRepeats(const QString& characters) {
    const QStringList codes = UnicodeCharacterConverter::characters2HexUnicodes(characters);
    const QStringList kept = removingDuplicates(codes);
    return {UnicodeCharacterConverter::hexUnicodes2Characters(kept), kept.size(),
            codes.size() - kept.size()};
}

}  // namespace CharTable
