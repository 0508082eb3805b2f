#pragma once

#include "CodePointTable.h"

#include <QString>
#include <QStringList>

namespace CharTable {

// The set results of comparing two tables of code texts. Each entry appears once per list;
// entries keep the order of their first occurrence in their table.
struct Comparison {
    QStringList only1;   // in table 1, not in table 2
    QStringList only2;   // in table 2, not in table 1
    QStringList both;    // in both tables
    QStringList either;  // only1, then only2, then both: the union
};

// Linear in the sizes of the tables: one set insert or look-up per entry. Entries are
// the same when their texts are equal.
Comparison compare(const QStringList& unicodes1, const QStringList& unicodes2);

// The six counts of a comparison of two character tables, straight from their texts. Equal
// to converting both texts (characters2HexUnicodes) and comparing the code texts, since code
// texts and code points map one to one; for callers that need the counts alone.
struct Counts {
    qsizetype unicodes1 = 0, unicodes2 = 0, only1 = 0, only2 = 0, both = 0, either = 0;
};
Counts compareCounts(QStringView characters1, QStringView characters2);
Counts compareCounts(const CodePointTable& table1, const CodePointTable& table2);

// Tab labels: the prefix immediately followed by the count ("1 - 2: 3").
namespace Label {
inline constexpr QStringView unicodes1 = u"1: ";
inline constexpr QStringView unicodes2 = u"2: ";
inline constexpr QStringView only1 = u"1 - 2: ";
inline constexpr QStringView only2 = u"2 - 1: ";
inline constexpr QStringView both = u"1 & 2: ";
inline constexpr QStringView either = u"1 ^ 2: ";
}  // namespace Label
QString label(QStringView prefix, qsizetype count);

}  // namespace CharTable
