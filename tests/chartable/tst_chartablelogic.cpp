/*
 * Checks the logic behind comparing two character tables: turning text into code entries and back,
 * sorting entries into those found in one table, the other or both, and writing the results as
 * files. A test with a _data function runs once for each row that function adds, fetching its
 * columns by name. Several tests take one route through the library as the measure for another,
 * such as whole text against chunks, full comparison against counts, and decoded text against raw
 * UTF-8. The tests share no state, and those that write files do so in a temporary folder of their
 * own.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "CharTableComparison.h"
#include "CodeTable.h"
#include "ResultFiles.h"
#include "SingleFileTools.h"
#include "TableStreams.h"
#include "TxtFileReaderWriter.h"
#include "UnicodeCharacterConverter.h"

namespace {

// Takes its list by value, so the caller's stays in its order. Sorting keeps duplicates, so
// comparing two sorted lists ignores order but still notices an entry that comes twice.
QStringList sorted(QStringList list) {
    std::sort(list.begin(), list.end());
    return list;
}

// A file that can't be opened gives a marker text instead of an empty string, so a result that was
// never written can't pass for one written empty.
QString readUtf8(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll())
                                       : QStringLiteral("<missing>");
}

}  // namespace

class TestCharTableLogic : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // write puts CR LF between entries and none after the last: three entries have two breaks. An
    // empty list and empty text do not round-trip, since read, tested next, turns empty text into
    // a list of one empty entry.
    void codeTableWrite_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("text");
        QTest::newRow("no entries, empty text") << QStringList() << QString();
        QTest::newRow("one entry, no break") << QStringList{"4E00"} << u"4E00"_qs;
        QTest::newRow("CR LF between, none after")
            << QStringList{"4E00", "20000", "0041"} << u"4E00\r\n20000\r\n0041"_qs;
    }
    void codeTableWrite() {
        QFETCH(QStringList, entries);
        QFETCH(QString, text);
        QCOMPARE(CodeTable::write(entries), text);
    }

    void codeTableRead_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("entries");
        // The number of entries is the number of CR LF pairs plus one, so text without a pair,
        // empty text included, is one entry.
        QTest::newRow("empty text, one empty entry") << QString() << QStringList{""};
        QTest::newRow("CR LF separates") << u"4E00\r\n20000"_qs << QStringList{"4E00", "20000"};
        QTest::newRow("trailing CR LF, empty last entry")
            << u"4E00\r\n"_qs << QStringList{"4E00", ""};
        // Only the pair splits here. The reading behind codeTableToCharacters is more lenient and
        // takes LF or CR alone as well, so the two can't stand in for each other.
        QTest::newRow("lone LF separates nothing") << u"4E00\n4E01"_qs << QStringList{"4E00\n4E01"};
        QTest::newRow("lone CR separates nothing") << u"4E00\r4E01"_qs << QStringList{"4E00\r4E01"};
        // Two breaks give three entries, the last two empty, and the blanks around the code stay
        // part of the first.
        QTest::newRow("nothing trimmed") << u" 4E00 \r\n\r\n"_qs << QStringList{" 4E00 ", "", ""};
    }
    void codeTableRead() {
        QFETCH(QString, text);
        QFETCH(QStringList, entries);
        QCOMPARE(CodeTable::read(text), entries);
    }

    void singleFileTools_data() {
        QTest::addColumn<int>("tool");  // 0 to codes, 1 to characters, 2 repeats removed
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::newRow("to codes: empty") << 0 << QString() << QString();
        // The input's own line breaks get no code. The break in the output is only the separator
        // between the two entries, which is why none follows 20000.
        QTest::newRow("to codes: CR LF table gives no break entries")
            << 0 << u"一\r\n𠀀\r\n"_qs << u"4E00\r\n20000"_qs;
        QTest::newRow("to codes: single entry has no separator") << 0 << u"中"_qs << u"4E2D"_qs;
        QTest::newRow("to chars: empty gives nothing") << 1 << QString() << QString();
        QTest::newRow("to chars: trailing CR LF") << 1 << u"4E00\r\n20000\r\n"_qs << u"一𠀀"_qs;
        QTest::newRow("to chars: LF-only table reads line by line")
            << 1 << u"4E00\n4E01"_qs << u"一丁"_qs;
        QTest::newRow("to chars: codes apart by blanks, CR alone, ideographic space")
            << 1 << u"4E00 U+4E01\r4E02\u30004E03\r\n"_qs << u"一丁丂七"_qs;
        // Reading goes on after a bad code: zz is dropped while 4E01 on the same line is kept.
        // 0x110000 has a readable form but lies one past the last code point, 10FFFF.
        QTest::newRow("to chars: an unreadable code is left out, its line's others stay")
            << 1 << u"4E00\nzz 4E01\n0x110000"_qs << u"一丁"_qs;
        // Repeats are judged by whole character: 𠀀 takes two UTF-16 units in a QString, yet it is
        // kept or dropped as one. The line break between the two 𠀀 doesn't reach the output
        // either, while the blank in the next row does.
        QTest::newRow("dedupe: first occurrence stays")
            << 2 << u"二一二𠀀\r\n𠀀一"_qs << u"二一𠀀"_qs;
        QTest::newRow("dedupe: no repeats, same characters") << 2 << u"a b"_qs << u"a b"_qs;
        // The input is made by the opposite tool when the row is built, so a fault in either
        // direction shows up here.
        QTest::newRow("Extension B round trip via codes")
            << 1 << CharTable::charactersToCodeTable(u"𠀀𪚥"_qs) << u"𠀀𪚥"_qs;
    }
    void singleFileTools() {
        QFETCH(int, tool);
        QFETCH(QString, input);
        QFETCH(QString, output);
        const QString result = tool == 0   ? CharTable::charactersToCodeTable(input)
                               : tool == 1 ? CharTable::codeTableToCharacters(input)
                                           : CharTable::removeRepeatedCharacters(input);
        QCOMPARE(result, output);
    }

    // Lines as an editor counts them, whatever the line ends; the characters are those of
    // codeTableToCharacters.
    void unreadableLines_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QList<qsizetype>>("lines");
        QTest::newRow("clean CR LF") << u"4E00\r\n4E01\r\n"_qs << QList<qsizetype>{};
        QTest::newRow("CR LF") << u"4E00\r\nxx\r\n4E01\r\n?"_qs << QList<qsizetype>{2, 4};
        QTest::newRow("LF") << u"x\n4E00\n\ny"_qs << QList<qsizetype>{1, 4};
        // LF, CR LF and CR alone each end one line. The lines are 4E00, x, y, 4E01 and z, so 2, 3
        // and 5 are unreadable.
        QTest::newRow("mixed") << u"4E00\nx\r\ny\r4E01\r\nz"_qs << QList<qsizetype>{2, 3, 5};
        QTest::newRow("blank lines are fine") << u"\n \r\n\t\n"_qs << QList<qsizetype>{};
    }
    void unreadableLines() {
        QFETCH(QString, table);
        QFETCH(QList<qsizetype>, lines);
        const CharTable::CodeTableCharacters read = CharTable::readCodeTable(table);
        QCOMPARE(read.unreadableLines, lines);
        QCOMPARE(read.characters, CharTable::codeTableToCharacters(table));
    }

    // The chunked reader gives what readCodeTable gives on the whole text, wherever the text
    // is cut: inside a code, between CR and LF, inside a long run of zeros.
    void codeTableInChunks_data() {
        // The rows give no expected result, because the test takes readCodeTable's answer for the
        // same text as the measure. A new row needs only a text whose cuts are interesting.
        QTest::addColumn<QString>("table");
        QTest::newRow("CR LF") << u"4E00\r\nxx\r\n4E01\r\n?"_qs;
        QTest::newRow("mixed line ends") << u"4E00\nx\r\ny\r4E01\r\nz\u2028U+20000"_qs;
        QTest::newRow("several codes a line") << u"4E00 u+4E01\t0x4E02\u30004E03 zz"_qs;
        // The character 𠀀 is two UTF-16 units, so one of the cuts falls between its halves and
        // hands each to a separate add.
        QTest::newRow("surrogates and FFFD") << u"D800\nFFFD\n𠀀\n110000"_qs;
        QTest::newRow("a hundred leading zeros")
            << u"U+"_qs + QString(100, u'0') + u"4E00\n"_qs + QString(100, u'0') + u"1\n"_qs;
        // A hundred digits with no line break after them: nothing in the text shows that the code
        // is over, only finish() does.
        QTest::newRow("a long code past zeros") << QString(70, u'0') + QString(30, u'1');
    }
    void codeTableInChunks() {
        QFETCH(QString, table);
        const CharTable::CodeTableCharacters whole = CharTable::readCodeTable(table);
        // Cuts are counted in UTF-16 units and include both ends, so the first or the second piece
        // can be empty, and adding an empty piece must change nothing. Each cut needs a new
        // stream, as a stream carries its state from one add to the next.
        for (qsizetype cut = 0; cut <= table.size(); ++cut) {
            CharTable::CharacterStream stream;
            QString characters = stream.add(QStringView(table).first(cut));
            characters += stream.add(QStringView(table).sliced(cut));
            // finish() must come after the last piece, and what it returns belongs to the result:
            // a code at the very end of the text may only come out here.
            characters += stream.finish();
            QCOMPARE(characters, whole.characters);
            QCOMPARE(stream.unreadableLineCount(), whole.unreadableLines.size());
            QCOMPARE(stream.firstUnreadableLines(), whole.unreadableLines);
        }
    }

    void compare_data() {
        QTest::addColumn<QStringList>("table1");
        QTest::addColumn<QStringList>("table2");
        QTest::addColumn<QStringList>("only1");
        QTest::addColumn<QStringList>("only2");
        QTest::addColumn<QStringList>("both");
        const QStringList abc{"0041", "0042", "0043"};
        QTest::newRow("same table") << abc << abc << QStringList() << QStringList() << abc;
        // Each entry lands once in one group, however often its table has it. 0041 and 20000 occur
        // twice in table 1 and never in table 2, so only1 holds two entries, not four.
        QTest::newRow("repeats count once")
            << QStringList{"0041", "0041", "0042", "20000", "20000"}
            << QStringList{"0042", "0042", "0043"} << QStringList{"0041", "20000"}
            << QStringList{"0043"} << QStringList{"0042"};
        QTest::newRow("nothing in common")
            << QStringList{"0041", "0042"} << QStringList{"4E00", "20000"}
            << QStringList{"0041", "0042"} << QStringList{"4E00", "20000"} << QStringList();
        QTest::newRow("empty table 1")
            << QStringList() << QStringList{"4E00", "4E00", "0041"} << QStringList()
            << QStringList{"4E00", "0041"} << QStringList();
        QTest::newRow("both empty")
            << QStringList() << QStringList() << QStringList() << QStringList() << QStringList();
        // Entries are compared as text and not as code points: 4e00 and 4E00 are two entries, each
        // found in both tables, and U+4E00 is a third that only table 1 has.
        QTest::newRow("equal texts only: case and prefix matter")
            << QStringList{"4e00", "U+4E00", "4E00"} << QStringList{"4E00", "4e00"}
            << QStringList{"U+4E00"} << QStringList() << QStringList{"4e00", "4E00"};
        QTest::newRow("padded and unpadded texts differ")
            << QStringList{"00041", "0041"} << QStringList{"0041"} << QStringList{"00041"}
            << QStringList() << QStringList{"0041"};
    }
    void compare() {
        QFETCH(QStringList, table1);
        QFETCH(QStringList, table2);
        QFETCH(QStringList, only1);
        QFETCH(QStringList, only2);
        QFETCH(QStringList, both);
        const CharTable::Comparison r = CharTable::compare(table1, table2);
        // The order inside the three groups is left open, so both sides are sorted first. The
        // order of either is fixed: only1, then only2, then both, each just as returned.
        QCOMPARE(sorted(r.only1), sorted(only1));
        QCOMPARE(sorted(r.only2), sorted(only2));
        QCOMPARE(sorted(r.both), sorted(both));
        QCOMPARE(r.either, r.only1 + r.only2 + r.both);
    }

    void countsAgreeWithTheFullComparison_data() {
        QTest::addColumn<QString>("text1");
        QTest::addColumn<QString>("text2");
        QTest::newRow("repeats, line breaks, Extension B")
            << u"甲甲乙\r\n𠀀 "_qs << u"乙𠀀𠀀丙\n"_qs;
        QTest::newRow("empty file 1") << QString() << u"一一二"_qs;
        QTest::newRow("same text") << u"一二二"_qs << u"一二二"_qs;
        // Half of a surrogate pair is no character by itself. The row asks only that both routes
        // treat it alike, whatever they make of it.
        QTest::newRow("lone surrogates") << QString(QChar(0xD800)) << QString(QChar(0xD800));
    }
    void countsAgreeWithTheFullComparison() {
        QFETCH(QString, text1);
        QFETCH(QString, text2);
        const QStringList u1 = UnicodeCharacterConverter::characters2HexUnicodes(text1);
        const QStringList u2 = UnicodeCharacterConverter::characters2HexUnicodes(text2);
        const CharTable::Comparison r = CharTable::compare(u1, u2);
        const CharTable::Counts n = CharTable::compareCounts(text1, text2);
        // The first two numbers are the sizes of the converted lists, the other four those of
        // compare's groups, where repeats count once. Both lists must name the six in the same
        // order.
        QCOMPARE(QList<qsizetype>({n.unicodes1, n.unicodes2, n.only1, n.only2, n.both, n.either}),
                 QList<qsizetype>({u1.size(), u2.size(), r.only1.size(), r.only2.size(),
                                   r.both.size(), r.either.size()}));
    }

    // The UTF-8 shortcut counts exactly what decoding would, and steps aside for anything else.
    void plainUtf8Shortcut_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("taken");
        QTest::newRow("ASCII and CJK") << u"ab一二一\r\n"_qs.toUtf8() << true;
        QTest::newRow("Extension B, four bytes") << u"𠀀𪛖𠀀"_qs.toUtf8() << true;
        QTest::newRow("all line breaks") << u"\r\n\u0085\u2028\u2029"_qs.toUtf8() << true;
        QTest::newRow("empty") << QByteArray() << true;
        // Being well-formed is not enough to be taken: a byte order mark at the start and a
        // noncharacter are both legal UTF-8, and both are refused.
        QTest::newRow("BOM") << QByteArray("\xEF\xBB\xBF\xE4\xB8\x80") << false;
        QTest::newRow("GB18030 bytes") << QByteArray("\xD2\xBB\xB6\xFE") << false;
        // The plain letter before the bad bytes matters: a table that had counted it before
        // refusing would fail the zero checks in the test.
        QTest::newRow("overlong slash") << QByteArray("a\xC0\xAF") << false;
        QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << false;
        QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false;
        QTest::newRow("cut-off sequence") << QByteArray("\xE4\xB8") << false;
        QTest::newRow("noncharacter") << QByteArray("\xEF\xBF\xBE") << false;
    }
    void plainUtf8Shortcut() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, taken);
        CodePointTable shortcut;
        QCOMPARE(shortcut.addPlainUtf8(bytes), taken);
        // A refusal must leave the table as it was, so that the same text can still be added after
        // decoding without part of it counting twice.
        if (!taken) {
            QCOMPARE(shortcut.entries(), 0);
            QCOMPARE(shortcut.distinct(), 0);
            return;
        }
        CodePointTable decoded;
        // decode's result is dereferenced without a check, so a row marked as taken must hold
        // bytes that decode can read.
        decoded.addText(*TxtFileReaderWriter::decode(bytes));
        QCOMPARE(shortcut.entries(), decoded.entries());
        QCOMPARE(shortcut.distinct(), decoded.distinct());
        // Equal numbers alone could hide different characters. If both tables have n distinct ones
        // and share n, they hold the same set.
        QCOMPARE(shortcut.distinctInBoth(decoded), decoded.distinct());
    }

    // Labels are compared to the letter. Numbers have no group separators, so 100000 stays six
    // plain digits, and zero is written out.
    void labels() {
        QCOMPARE(CharTable::label(CharTable::Label::unicodes1, 7), u"1: 7"_qs);
        QCOMPARE(CharTable::label(CharTable::Label::only2, 0), u"2 - 1: 0"_qs);
        QCOMPARE(CharTable::label(CharTable::Label::either, 100000), u"1 ^ 2: 100000"_qs);
    }

    void resultFilePaths_data() {
        QTest::addColumn<QString>("path1");
        QTest::addColumn<QString>("path2");
        QTest::addColumn<QStringList>("paths");
        // The order of the four paths is fixed: 1 without 2, 2 without 1, both, either. Only the
        // folder of file 1 is used; of path 2 just the name counts.
        QTest::newRow("different folders: all beside file 1")
            << "/data/A.txt"
            << "/other/B.txt"
            << QStringList{"/data/A - B.txt", "/data/B - A.txt", "/data/A & B.txt",
                           "/data/A ^ B.txt"};
        QTest::newRow("only the last extension goes")
            << "/d/甲.表.txt"
            << "/d/乙"
            << QStringList{"/d/甲.表 - 乙.txt", "/d/乙 - 甲.表.txt", "/d/甲.表 & 乙.txt",
                           "/d/甲.表 ^ 乙.txt"};
        // With the same file on both sides the first two paths are equal. The list still has four
        // entries, and nothing is added to tell them apart.
        QTest::newRow("same file")
            << "/d/A.txt"
            << "/d/A.txt"
            << QStringList{"/d/A - A.txt", "/d/A - A.txt", "/d/A & A.txt", "/d/A ^ A.txt"};
    }
    void resultFilePaths() {
        QFETCH(QString, path1);
        QFETCH(QString, path2);
        QFETCH(QStringList, paths);
        QCOMPARE(CharTable::resultFilePaths(path1, path2), paths);
    }

    void saveResultsWritesCharacterTables() {
        QTemporaryDir dir;
        const QString p1 = dir.filePath(QStringLiteral("A.txt"));
        const QString p2 = QStringLiteral("/elsewhere/B.txt");
        // The lists hold codes but the files hold the characters with nothing between them: 0041,
        // 20000, 4E00 become A𠀀一. An empty return value means that all four writes worked. The
        // folder of p2 needn't exist, as nothing is written there.
        QCOMPARE(CharTable::saveResults(p1, p2, {"0041"}, {"20000"}, {"4E00"},
                                        {"0041", "20000", "4E00"}),
                 QString());
        QCOMPARE(readUtf8(dir.filePath(QStringLiteral("A - B.txt"))), u"A"_qs);
        QCOMPARE(readUtf8(dir.filePath(QStringLiteral("B - A.txt"))), u"𠀀"_qs);
        QCOMPARE(readUtf8(dir.filePath(QStringLiteral("A & B.txt"))), u"一"_qs);
        QCOMPARE(readUtf8(dir.filePath(QStringLiteral("A ^ B.txt"))), u"A𠀀一"_qs);
    }

    void saveResultsAttemptsEveryWrite() {
        QTemporaryDir dir;
        // The second file's name is a folder: only that write fails.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("B - A.txt")));
        const QString failures = CharTable::saveResults(dir.filePath(QStringLiteral("A.txt")),
                                                        QStringLiteral("B.txt"), {}, {}, {}, {});
        QVERIFY(failures.startsWith(u"fail: "));
        QCOMPARE(failures.count(u"fail: "_qs), 1);
        // This is the last of the four files, so its presence shows that writing went on after the
        // second one failed. It also shows that an empty list still makes a file.
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("A ^ B.txt"))));
    }

    void saveFailuresStandOneALine() {
        QTemporaryDir dir;
        for (const char* name : {"A - B.txt", "A & B.txt", "A ^ B.txt"})
            QVERIFY(QDir(dir.path()).mkpath(QLatin1String(name)));
        const QStringList lines = CharTable::saveResults(dir.filePath(QStringLiteral("A.txt")),
                                                         QStringLiteral("B.txt"), {}, {}, {}, {})
                                      .split(u'\n');
        // Three of the four targets are folders, so there are three failures. The text can't end
        // in a line break, or the split would give a fourth, empty line. The failures come in the
        // order of the paths.
        QCOMPARE(lines.size(), 3);
        for (const QString& line : lines) QVERIFY2(line.startsWith(u"fail: "), qPrintable(line));
        QVERIFY(lines[0].contains(u"A - B.txt"_qs));
        QVERIFY(lines[2].contains(u"A ^ B.txt"_qs));
    }
};

// Runs the tests without creating an application object. The moc include after it is needed
// because a class with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_APPLESS_MAIN(TestCharTableLogic)
#include "tst_chartablelogic.moc"
