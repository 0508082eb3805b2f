#include "SingleFileTools.h"

#include "CodeTable.h"
#include "RemovingDuplicates.h"
#include "UnicodeCharacterConverter.h"

namespace CharTable {

QString charactersToCodeTable(const QString& characters) {
    return CodeTable::write(UnicodeCharacterConverter::characters2HexUnicodes(characters));
}

QString codeTableToCharacters(const QString& codeTable) {
    return UnicodeCharacterConverter::hexUnicodes2Characters(CodeTable::read(codeTable));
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
            if (!C::appendCharacters(QStringView(entry).mid(start, i - start), result.characters))
                result.unreadableLines.append(line);
            start = i + 1;
        }
    }
    return result;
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
