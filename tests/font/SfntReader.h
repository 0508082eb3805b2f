/*
 * Reads a font file into memory, cuts it into tables by tag, and decodes some of them into plain
 * Qt containers for tests to compare. Font owns the bytes; the free functions fetch a table by tag
 * and follow its offsets with the static integer readers. Those return 0 for an offset past the
 * end, so a missing cmap, name or BASE table reads as zero entries and gives an empty result, not
 * an error. Check isValid() or has() first when absence matters.
 */
#pragma once

// Just enough of an OpenType reader to check what the font builder made: the table directory
// and the fields of the tables a CJK font must get right, big-endian as the format stores them.

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QtEndian>

namespace sfnt {

class Font {
public:
    // A file that cannot be opened leaves the object without tables, which isValid() reports.
    explicit Font(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return;
        m_data = f.readAll();
        const int count = u16(m_data, 4);
        for (int i = 0; i < count; ++i) {
            // The directory starts after a 12-byte header and has 16 bytes per table: tag,
            // checksum, offset, length. For i = 2 the record is at 44, its offset field at 52 and
            // its length at 56.
            const int record = 12 + 16 * i;
            const quint32 offset = u32(m_data, record + 8), length = u32(m_data, record + 12);
            // The sum is taken in 64 bits because two 32-bit values could wrap and pass the test.
            // A table reaching past the end of the file is left out, so has() is false for it.
            if (qint64(offset) + length <= m_data.size())
                m_tables.insert(m_data.mid(record, 4), m_data.mid(offset, length));
        }
    }

    bool isValid() const { return !m_tables.isEmpty(); }
    quint32 version() const { return u32(m_data, 0); }
    bool has(const char* tag) const { return m_tables.contains(tag); }
    QByteArray table(const char* tag) const { return m_tables.value(tag); }
    // The tags come sorted, as the map keeps them, and not in directory order.
    QList<QByteArray> tags() const { return m_tables.keys(); }

    static int u16(const QByteArray& d, qsizetype at) {
        return at + 2 <= d.size() ? qFromBigEndian<quint16>(d.constData() + at) : 0;
    }
    // Needed for fields that can be negative: the bytes FF 88 give -120 here but 65416 from u16.
    static int s16(const QByteArray& d, qsizetype at) {
        return at + 2 <= d.size() ? qFromBigEndian<qint16>(d.constData() + at) : 0;
    }
    static quint32 u32(const QByteArray& d, qsizetype at) {
        return at + 4 <= d.size() ? qFromBigEndian<quint32>(d.constData() + at) : 0;
    }

private:
    QByteArray m_data;
    QMap<QByteArray, QByteArray> m_tables;
};

// cmap: the formats of its subtables and the characters mapped to a glyph other than 0.
struct CharacterMap {
    // Both sets gather over all subtables, so a character counts as mapped if any subtable that is
    // read maps it.
    QSet<int> formats;
    QSet<char32_t> characters;
};

inline CharacterMap readCmap(const Font& font) {
    const QByteArray t = font.table("cmap");
    CharacterMap map;
    const int count = Font::u16(t, 2);
    for (int i = 0; i < count; ++i) {
        // Each 8-byte encoding record keeps its subtable offset in the last four bytes, counted
        // from the start of the table.
        const quint32 at = Font::u32(t, 4 + 8 * i + 4);
        const int format = Font::u16(t, at);
        map.formats.insert(format);
        if (format == 4) {
            // The format stores twice the number of segments, hence the halving.
            const int segments = Font::u16(t, at + 6) / 2;
            // Four parallel arrays, with two padding bytes after the first. With 3 segments they
            // begin at 14, 22, 28 and 34 from the subtable's start.
            const quint32 ends = at + 14, starts = ends + 2 * segments + 2,
                          deltas = starts + 2 * segments, ranges = deltas + 2 * segments;
            for (int s = 0; s < segments; ++s) {
                const int end = Font::u16(t, ends + 2 * s), start = Font::u16(t, starts + 2 * s);
                const int delta = Font::u16(t, deltas + 2 * s);
                const int range = Font::u16(t, ranges + 2 * s);
                // 0xFFFF is skipped because the closing segment, which the format requires, ends
                // there and stands for no character.
                for (int c = start; c <= end && c != 0xFFFF; ++c) {
                    int glyph = 0;
                    if (range == 0) {
                        // The sum is kept modulo 65536, so a delta read as unsigned still works as
                        // a negative one: 0x4E00 + 0xB201 = 0x10001, which gives glyph 1.
                        glyph = (c + delta) & 0xFFFF;
                    } else {
                        // The range value is a byte distance from its own position in the array,
                        // not from the subtable. A 0 found there means no glyph, so the delta is
                        // not added to it.
                        glyph = Font::u16(t, ranges + 2 * s + range + 2 * (c - start));
                        if (glyph) glyph = (glyph + delta) & 0xFFFF;
                    }
                    if (glyph) map.characters.insert(char32_t(c));
                }
            }
        } else if (format == 12) {
            const quint32 groups = Font::u32(t, at + 12);
            for (quint32 g = 0; g < groups; ++g) {
                const quint32 group = at + 16 + 12 * g;
                const quint32 start = Font::u32(t, group), end = Font::u32(t, group + 4);
                const quint32 glyph = Font::u32(t, group + 8);
                // Glyph numbers run on with the characters from the group's first glyph, and a
                // character landing on glyph 0 is left out.
                for (quint32 c = start; c <= end; ++c)
                    if (glyph + (c - start)) map.characters.insert(char32_t(c));
            }
        }
    }
    return map;
}

// hmtx or vmtx: every glyph's advance (the last one repeats for the rest).
inline QList<int> readAdvances(const Font& font, const char* metrics, const char* head) {
    // The count of full records sits at byte 34 in both hhea and vhea, so one function serves both
    // directions.
    const int numberOfMetrics = Font::u16(font.table(head), 34);
    const int glyphs = Font::u16(font.table("maxp"), 4);
    // Full records take 4 bytes, advance first. With 3 of them, glyphs 2, 3 and 4 all read the
    // advance at byte 8.
    const QByteArray t = font.table(metrics);
    QList<int> advances;
    for (int g = 0; g < glyphs; ++g)
        advances.append(Font::u16(t, 4 * std::min(g, numberOfMetrics - 1)));
    return advances;
}

struct NameRecord {
    int platform = 0, encoding = 0, language = 0, id = 0;
    QString text;
};

inline QList<NameRecord> readNames(const Font& font) {
    const QByteArray t = font.table("name");
    const int count = Font::u16(t, 2), strings = Font::u16(t, 4);
    QList<NameRecord> names;
    for (int i = 0; i < count; ++i) {
        const int r = 6 + 12 * i;
        NameRecord n{
            Font::u16(t, r), Font::u16(t, r + 2), Font::u16(t, r + 4), Font::u16(t, r + 6), {}};
        // The text position is relative to the string storage, whose own offset is in the table
        // header.
        const QByteArray bytes = t.mid(strings + Font::u16(t, r + 10), Font::u16(t, r + 8));
        // Platform 3 stores big-endian UTF-16, so each byte pair becomes one QChar and a character
        // beyond 0xFFFF comes out as its two surrogates.
        if (n.platform == 3) {
            for (qsizetype k = 0; k + 1 < bytes.size(); k += 2)
                n.text.append(QChar(Font::u16(bytes, k)));
        } else {
            n.text = QString::fromLatin1(bytes);
        }
        names.append(n);
    }
    return names;
}

// BASE: the horizontal axis's baseline tags and, for each script, its coordinates by tag.
inline QHash<QByteArray, QHash<QByteArray, int>> readHorizontalBaselines(const Font& font) {
    const QByteArray t = font.table("BASE");
    QHash<QByteArray, QHash<QByteArray, int>> scripts;
    const int axis = Font::u16(t, 4);
    // An offset of 0 means that the table has no horizontal axis.
    if (!axis) return scripts;
    // Offsets in this table count from the structure that holds them, so each level below adds its
    // own base.
    const int tagList = axis + Font::u16(t, axis), scriptList = axis + Font::u16(t, axis + 2);
    QList<QByteArray> tags;
    for (int i = 0; i < Font::u16(t, tagList); ++i) tags.append(t.mid(tagList + 2 + 4 * i, 4));
    for (int i = 0; i < Font::u16(t, scriptList); ++i) {
        const int record = scriptList + 2 + 6 * i;
        const int script = scriptList + Font::u16(t, record + 4);
        const int values = script + Font::u16(t, script);
        QHash<QByteArray, int>& coords = scripts[t.mid(record, 4)];
        // Coordinates follow the order of the tag list, so index k joins the two.
        for (int k = 0; k < Font::u16(t, values + 2) && k < tags.size(); ++k) {
            const int coord = values + Font::u16(t, values + 4 + 2 * k);
            // The coordinate comes after a two-byte format and is signed, since a baseline may lie
            // below zero.
            coords.insert(tags[k], Font::s16(t, coord + 2));
        }
    }
    return scripts;
}

}  // namespace sfnt
