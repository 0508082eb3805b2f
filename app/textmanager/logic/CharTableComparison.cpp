#include "CharTableComparison.h"

#include <QHash>
#include <QSet>

namespace CharTable {

namespace {

// Code texts as the converter writes them ("4E00", "20000") map one to one onto code points,
// so they are keyed by their value: hashing an integer is far cheaper than hashing a text.
// Any other text gets a key of its own above the code-point range, so equal texts still
// give equal keys and different texts different ones.
class EntryKeys {
public:
    quint32 key(const QString& text) {
        const quint32 value = canonicalValue(text);
        if (value != kNotCanonical) return value;
        const auto it = m_others.constFind(text);
        if (it != m_others.constEnd()) return *it;
        const quint32 key = kFirstOtherKey + quint32(m_others.size());
        m_others.insert(text, key);
        return key;
    }

private:
    static constexpr quint32 kNotCanonical = 0xFFFFFFFF;
    static constexpr quint32 kFirstOtherKey = 0x110000;

    static int upperHex(char16_t u) {
        if (u >= u'0' && u <= u'9') return u - u'0';
        if (u >= u'A' && u <= u'F') return u - u'A' + 10;
        return -1;
    }

    // The value of an upper-case code text of four to six digits that has no leading zero
    // beyond the fourth digit; kNotCanonical for any other text.
    static quint32 canonicalValue(const QString& text) {
        const qsizetype n = text.size();
        if (n < 4 || n > 6) return kNotCanonical;
        const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
        if (n > 4 && p[0] == u'0') return kNotCanonical;
        quint32 value = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const int digit = upperHex(p[i]);
            if (digit < 0) return kNotCanonical;
            value = value * 16 + quint32(digit);
        }
        return value <= 0x10FFFF ? value : kNotCanonical;
    }

    QHash<QString, quint32> m_others;
};

}  // namespace

Comparison compare(const QStringList& unicodes1, const QStringList& unicodes2) {
    EntryKeys keys;
    QList<quint32> keys2;
    keys2.reserve(unicodes2.size());
    for (const QString& entry : unicodes2) keys2.append(keys.key(entry));

    QSet<quint32> set2;
    set2.reserve(unicodes2.size());
    QList<qsizetype> distinct2;  // index of each entry's first occurrence in table 2
    for (qsizetype i = 0; i < keys2.size(); ++i) {
        const qsizetype before = set2.size();
        set2.insert(keys2[i]);
        if (set2.size() != before) distinct2.append(i);
    }

    Comparison result;
    QSet<quint32> set1;
    set1.reserve(unicodes1.size());
    for (const QString& entry : unicodes1) {
        const quint32 key = keys.key(entry);
        const qsizetype before = set1.size();
        set1.insert(key);
        if (set1.size() == before) continue;
        (set2.contains(key) ? result.both : result.only1).append(entry);
    }
    for (qsizetype i : distinct2) {
        if (!set1.contains(keys2[i])) result.only2.append(unicodes2[i]);
    }

    result.either.reserve(result.only1.size() + result.only2.size() + result.both.size());
    result.either << result.only1 << result.only2 << result.both;
    return result;
}

QString label(QStringView prefix, qsizetype count) {
    return prefix.toString() + QString::number(count);
}

}  // namespace CharTable
