#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

// The list without repeats: each entry's first occurrence stays, in the original order.
QStringList removingDuplicates(const QStringList& list);

// A set of texts, in time linear in the number of texts. Code texts as the converter writes
// them ("4E00", "20000") stand for one code point each, so they are kept as bits of a table
// over the code-point range, which costs no hashing; any other text goes to a hash set.
// Texts are the same entry when they are equal.
class CodeTextSet {
public:
    // True when text was not yet in the set.
    bool insert(const QString& text);
    bool contains(const QString& text) const;
    // The same with codePoint = UnicodeCharacterConverter::codePointOfCodeText(text) already
    // read, so that a caller reads each text once.
    bool insert(const QString& text, char32_t codePoint);
    bool contains(const QString& text, char32_t codePoint) const;

private:
    std::vector<quint64> m_codePoints;  // empty until the first code text
    QSet<QString> m_others;
};
