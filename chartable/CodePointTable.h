#pragma once

#include <QByteArrayView>
#include <QStringView>
#include <vector>

// The entries of one character table as a set of code points, with the number of entries
// (repeats included). Two tables' comparison counts come from the two sets alone.
class CodePointTable {
public:
    CodePointTable();

    // Adds every entry of text (line breaks are no entries).
    void addText(QStringView text);
    // The same straight from file bytes that are plain UTF-8 (no BOM, nothing unusual), which
    // spares decoding into a string. False, with the table left empty, for any other bytes:
    // those go through the full decoding rules instead.
    bool addPlainUtf8(QByteArrayView bytes);

    // Counts c as an entry unless it is a line break; true when it is an entry not seen before.
    bool addEntry(char32_t c);
    bool contains(char32_t c) const { return m_bits[c / 64] & (quint64(1) << (c % 64)); }

    qsizetype entries() const { return m_entries; }
    // Distinct entries: of this table, and of this table and other.
    qsizetype distinct() const;
    qsizetype distinctInBoth(const CodePointTable& other) const;

private:
    void clear();

    std::vector<quint64> m_bits;
    qsizetype m_entries = 0;
};
