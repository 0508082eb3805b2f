#pragma once

#include <QString>

// The three single-file tools: what each makes of an input text. The window and the command
// line run the same conversions.
namespace CharTable {

// A character table into a code table: one code text per character, joined with CR LF.
QString charactersToCodeTable(const QString& characters);
// A code table into a character table: entries cut at every CR LF.
QString codeTableToCharacters(const QString& codeTable);
// A character table without repeated characters; each character's first occurrence stays.
QString removeRepeatedCharacters(const QString& characters);

}  // namespace CharTable
