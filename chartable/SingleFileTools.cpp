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

QString removeRepeatedCharacters(const QString& characters) {
    return UnicodeCharacterConverter::hexUnicodes2Characters(
        removingDuplicates(UnicodeCharacterConverter::characters2HexUnicodes(characters)));
}

}  // namespace CharTable
