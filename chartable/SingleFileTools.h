#pragma once

#include <QList>
#include <QString>

// The three single-file tools: what each makes of an input text. The window and the command
// line run the same conversions.
namespace CharTable {

// A character table into a code table: one code text per character, joined with CR LF.
QString charactersToCodeTable(const QString& characters);
// A code table into a character table: entries cut at every CR LF, then each entry's codes
// read with white space and line breaks between them (so LF-only tables read too).
QString codeTableToCharacters(const QString& codeTable);

// The same, with the lines (1-based, as an editor counts them) that gave U+FFFD.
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

}  // namespace CharTable
