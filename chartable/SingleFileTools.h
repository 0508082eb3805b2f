#pragma once

#include <QList>
#include <QString>

// The three single-file tools: what each makes of an input text. The window and the command
// line run the same conversions.
namespace CharTable {

// A character table into a code table: one code text per character, joined with CR LF.
QString charactersToCodeTable(const QString& characters);
// A code table into a character table: entries cut at every CR LF, then each entry's codes
// read with white space and line breaks between them (so LF-only tables read too). Codes that
// name no character are left out.
QString codeTableToCharacters(const QString& codeTable);

// The same, with only the readable codes: the lines (1-based, as an editor counts them) that
// held a code naming no character are listed, and that code is left out.
struct CodeTableCharacters {
    QString characters;
    QList<qsizetype> unreadableLines;
};
CodeTableCharacters readCodeTable(const QString& codeTable);
// A character table without repeated characters; each character's first occurrence stays.
QString removeRepeatedCharacters(const QString& characters);

// The same, with how many characters are left and how many repeats went.
struct RepeatsRemoved {
    QString characters;
    qsizetype kept = 0;
    qsizetype removed = 0;
};
RepeatsRemoved removeRepeats(const QString& characters);

// The file a tool's result is offered under: beside the input, named after it and the tool
// ("表.txt" gives "表_编码.txt", "表_字符.txt", "表_去重.txt"), so never the input itself.
enum class Tool { ToCodes, ToCharacters, RemoveRepeats };
QString proposedOutputPath(const QString& inputPath, Tool tool);

}  // namespace CharTable
