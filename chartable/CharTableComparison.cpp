/*
 * Compares two character tables, either as ordered lists of code texts or as bare counts. The list
 * form reads table 2 first, so each new entry of table 1 can be sorted into its list as it is met;
 * a last pass over table 2 finds what table 1 lacks. The count form fills two bitmaps and derives
 * its numbers from them without building any list.
 */
#include "CharTableComparison.h"

#include <algorithm>
#include <vector>

#include "RemovingDuplicates.h"
#include "UnicodeCharacterConverter.h"

namespace CharTable {

Comparison compare(const QStringList& unicodes1, const QStringList& unicodes2) {
    // Each entry is read once: one insert per entry of each table, one look-up per distinct
    // entry.
    using C = UnicodeCharacterConverter;
    CodeTextSet set2;
    // Keeps the position instead of the text, and the code point so that the last pass need not
    // parse the text again.
    struct Distinct {
        qsizetype index;  // first occurrence in table 2
        char32_t codePoint;
    };
    QList<Distinct> distinct2;
    distinct2.reserve(unicodes2.size());
    for (qsizetype i = 0; i < unicodes2.size(); ++i) {
        const char32_t c = C::codePointOfCodeText(unicodes2[i]);
        if (set2.insert(unicodes2[i], c)) distinct2.append({i, c});
    }

    Comparison result;
    result.only1.reserve(unicodes1.size());
    result.both.reserve(std::min(unicodes1.size(), distinct2.size()));
    result.only2.reserve(distinct2.size());
    CodeTextSet set1;
    for (const QString& entry : unicodes1) {
        const char32_t c = C::codePointOfCodeText(entry);
        // Repeats inside table 1 stop here, which keeps each list free of duplicates and in
        // first-occurrence order.
        if (!set1.insert(entry, c)) continue;
        (set2.contains(entry, c) ? result.both : result.only1).append(entry);
    }
    // Runs only after table 1 is read to its end: with set1 incomplete, shared entries would land
    // in only2.
    for (const Distinct& d : distinct2) {
        if (!set1.contains(unicodes2[d.index], d.codePoint))
            result.only2.append(unicodes2[d.index]);
    }

    result.either.reserve(result.only1.size() + result.only2.size() + result.both.size());
    // The three lists share no entry, so joining them needs no further duplicate check.
    result.either << result.only1 << result.only2 << result.both;
    return result;
}

Counts compareCounts(QStringView characters1, QStringView characters2) {
    CodePointTable table1;
    CodePointTable table2;
    table1.addText(characters1);
    table2.addText(characters2);
    return compareCounts(table1, table2);
}

Counts compareCounts(const CodePointTable& table1, const CodePointTable& table2) {
    Counts n;
    n.unicodes1 = table1.entries();
    n.unicodes2 = table2.entries();
    // The differences start from distinct(), not entries(), because repeats must not count. For
    // "AAB" and "BC": entries 3 and 2, distinct 2 and 2, both 1, so only1 is 1, only2 is 1 and
    // either is 3.
    n.both = table1.distinctInBoth(table2);
    n.only1 = table1.distinct() - n.both;
    n.only2 = table2.distinct() - n.both;
    n.either = n.only1 + n.only2 + n.both;
    return n;
}

QString label(QStringView prefix, qsizetype count) {
    return prefix.toString() + QString::number(count);
}

}  // namespace CharTable
