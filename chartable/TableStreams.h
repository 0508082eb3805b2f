#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include "CharTableComparison.h"
#include "CodePointTable.h"

// The single-file tools and the comparison over a text that comes in chunks, for tables of any
// size. Each takes the chunks in order, whole characters (no chunk ends inside a surrogate
// pair), and gives what its output gains from each: together the same as the tools of
// SingleFileTools and CharTableComparison on the whole text.
namespace CharTable {

// A character table into a code table: one code text per character, CR LF between.
class CodeTableStream {
public:
    QString add(QStringView characters);

private:
    bool m_empty = true;
};

// A code table into characters. Codes that name no character are left out and their lines
// counted. A code may span chunks.
class CharacterStream {
public:
    QString add(QStringView codeTable);
    QString finish();

    static constexpr qsizetype kLinesKept = 10;
    qsizetype unreadableLineCount() const { return m_unreadableCount; }
    // The first kLinesKept of them, 1-based as an editor counts lines.
    const QList<qsizetype>& firstUnreadableLines() const { return m_firstUnreadable; }

private:
    void endCode(QString& out);
    void addToCode(char16_t u);

    QStringView code() const { return QStringView(m_code, m_codeLength); }

    // A code this long is kept as long as it still reads as U+0000 (a prefix and zeros): more
    // zeros change nothing. Sixteen characters past that it names no character, whatever
    // follows.
    static constexpr qsizetype kZerosFrom = 64;
    static constexpr qsizetype kOverlongFrom = kZerosFrom + 16;
    char16_t m_code[kOverlongFrom];  // the code read so far
    qsizetype m_codeLength = 0;
    bool m_overlong = false;
    qsizetype m_line = 1;
    bool m_afterCr = false;
    qsizetype m_unreadableCount = 0;
    qsizetype m_lastUnreadable = 0;
    QList<qsizetype> m_firstUnreadable;
};

// A character table without repeats; each character's first occurrence stays.
class RepeatFilter {
public:
    QString add(QStringView characters);
    qsizetype kept() const { return m_seen.distinct(); }
    qsizetype removed() const { return m_seen.entries() - m_seen.distinct(); }

private:
    CodePointTable m_seen;
};

// Two tables compared: all of table 2 first, then table 1. Holds the distinct characters only.
class TableComparison {
public:
    void addToTable2(QStringView characters);
    void addToTable1(QStringView characters);

    Counts counts() const { return compareCounts(m_table1, m_table2); }
    // The set results as code texts, as compare() gives them.
    Comparison result() const;

private:
    CodePointTable m_table1, m_table2;
    QList<char32_t> m_distinct2, m_only1, m_both;
};

}  // namespace CharTable
