/*
 * Checks a widget that lays a string of characters out in rows and still gives the same string
 * back. Apart from the check of describeCodePoint(), each test loads a string with setCharacters()
 * and compares what comes out another way: characters(), the text blocks, the clipboard, the
 * description at a point or the marks on uncovered characters. Qt Test calls a function ending in
 * _data first, then runs its namesake once per row. Document positions count UTF-16 units plus one
 * for each row break, which the selection and pointer tests must allow for.
 */
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTextBlock>
#include <QtTest>

#include "CharacterTableView.h"
#include "UnicodeBlocks.h"

// The table view shows rows, but hands back exactly the characters it was given.
class TestCharacterTableView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keepsTheExactCharacters_data();
    void keepsTheExactCharacters();
    void copyingGivesTheCharactersWithoutRowBreaks_data();
    void copyingGivesTheCharactersWithoutRowBreaks();
    void copyingPartOfTwoRows();
    void describesCodePointAndBlock_data();
    void describesCodePointAndBlock();
    void describesTheCharacterUnderThePointer();
    void marksAndCountsCharactersNoFontHas();
};

namespace {
// n counts characters, not UTF-16 units: a character above U+FFFF adds two units per round, so the
// result's size() can be 2 * n. Zero gives an empty string.
QString repeated(char32_t c, int n) {
    QString s;
    for (int i = 0; i < n; ++i) s.append(QString::fromUcs4(&c, 1));
    return s;
}
}  // namespace

void TestCharacterTableView::keepsTheExactCharacters_data() {
    QTest::addColumn<QString>("characters");
    QTest::addColumn<int>("rows");
    const int row = CharacterTableView::kCharactersPerRow;
    // No characters still means one row, because a QTextDocument holds at least one block.
    QTest::newRow("empty") << QString() << 1;
    QTest::newRow("one row exactly") << repeated(U'永', row) << 1;
    // With 40 characters to a row, 41 need a second one. The row below has 2 * 40 + 3 = 83
    // characters, so three rows, although it holds 166 UTF-16 units.
    QTest::newRow("one past a row") << repeated(U'永', row + 1) << 2;
    // Extension B characters are two UTF-16 units; a row never ends between them.
    QTest::newRow("Extension B across rows") << repeated(U'\U00020000', 2 * row + 3) << 3;
    // 39 plain characters and then two surrogate pairs: the first pair is the 40th character and
    // must end row one whole. Counting 40 UTF-16 units instead would cut that pair in half.
    QTest::newRow("mixed") << repeated(U'一', row - 1) + repeated(U'\U0002A6D6', 2) << 2;
}

void TestCharacterTableView::keepsTheExactCharacters() {
    QFETCH(QString, characters);
    QFETCH(int, rows);
    CharacterTableView view;
    view.setCharacters(characters);
    QCOMPARE(view.characters(), characters);
    QCOMPARE(view.blockCount(), rows);
    // A row that starts with a low surrogate or ends with a high one would have split a pair. The
    // isEmpty() test guards front() and back(), which must not be called on an empty string.
    for (QTextBlock b = view.document()->begin(); b.isValid(); b = b.next()) {
        const QString text = b.text();
        QVERIFY(text.isEmpty() || !text.front().isLowSurrogate());
        QVERIFY(text.isEmpty() || !text.back().isHighSurrogate());
    }
    // toPlainText() puts a line feed between blocks. No test string contains one of its own, so
    // removing them all must leave the input.
    QString shown = view.toPlainText();
    shown.remove('\n');
    QCOMPARE(shown, characters);
}

void TestCharacterTableView::copyingGivesTheCharactersWithoutRowBreaks_data() {
    QTest::addColumn<QString>("characters");
    // 105 characters fill rows of 40, 40 and 25, so the copy crosses two row breaks.
    QTest::newRow("Extension B over three rows")
        << repeated(U'\U00020001', 100) + repeated(U'字', 5);
    // Plain text would turn the no-break space into a space and drop the noncharacters.
    QTest::newRow("no-break space and noncharacters")
        << QString::fromUtf16(u"一\u00A0二\uFDD0三\uFDD1\tX") + repeated(U'四', 45);
}

void TestCharacterTableView::copyingGivesTheCharactersWithoutRowBreaks() {
    QFETCH(QString, characters);
    CharacterTableView view;
    view.setCharacters(characters);
    view.selectAll();
    view.copy();
    QCOMPARE(QApplication::clipboard()->text(), characters);
}

void TestCharacterTableView::copyingPartOfTwoRows() {
    QString characters;
    for (char32_t c = 0x4E00; c < 0x4E00 + 50; ++c) characters.append(QString::fromUcs4(&c, 1));
    CharacterTableView view;
    view.setCharacters(characters);
    // Shown: 40 characters, a row break, 10 more. Select the last two of row one and the
    // first two of row two.
    QTextCursor cursor(view.document());
    // Positions 38 and 39 are the end of row one, 40 is the row break, 41 and 42 start row two.
    // The selection spans five positions but only four characters, hence mid(38, 4).
    cursor.setPosition(38);
    cursor.setPosition(43, QTextCursor::KeepAnchor);
    view.setTextCursor(cursor);
    view.copy();
    QCOMPARE(QApplication::clipboard()->text(), characters.mid(38, 4));
}

void TestCharacterTableView::describesCodePointAndBlock_data() {
    QTest::addColumn<uint>("codePoint");
    QTest::addColumn<QString>("description");
    QTest::newRow("unified") << 0x4E00u << u"U+4E00 CJK 统一汉字"_qs;
    QTest::newRow("Extension A") << 0x3400u << u"U+3400 CJK 扩展 A"_qs;
    QTest::newRow("Extension B") << 0x20000u << u"U+20000 CJK 扩展 B"_qs;
    QTest::newRow("Extension G") << 0x30000u << u"U+30000 CJK 扩展 G"_qs;
    QTest::newRow("Extension I") << 0x2EBF0u << u"U+2EBF0 CJK 扩展 I"_qs;
    QTest::newRow("compatibility") << 0xFA0Eu << u"U+FA0E CJK 兼容汉字"_qs;
    // The number is padded to at least four hex digits, so 0x41 reads U+0041, while five-digit
    // code points stay as they are.
    QTest::newRow("Latin") << 0x41u << u"U+0041 基本拉丁字母"_qs;
}

void TestCharacterTableView::describesCodePointAndBlock() {
    QFETCH(uint, codePoint);
    QFETCH(QString, description);
    QCOMPARE(describeCodePoint(codePoint), description);
}

void TestCharacterTableView::describesTheCharacterUnderThePointer() {
    CharacterTableView view;
    view.resize(600, 300);
    view.setCharacters(repeated(U'一', CharacterTableView::kCharactersPerRow) + u"丁"_qs +
                       repeated(U'\U00020000', 2));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Takes the point halfway between the cursor before a character and the cursor after it.
    // NextCharacter steps over a whole surrogate pair, so position must be the first unit of a
    // character.
    const auto middleOf = [&view](int position) {
        QTextCursor from(view.document());
        from.setPosition(position);
        QTextCursor to(view.document());
        to.setPosition(position);
        to.movePosition(QTextCursor::NextCharacter);
        const QRect a = view.cursorRect(from);
        const QRect b = view.cursorRect(to);
        return QPoint((a.left() + b.left()) / 2, a.center().y());
    };
    QCOMPARE(view.describeCharacterAt(middleOf(0)), u"U+4E00 CJK 统一汉字"_qs);
    // Row two: 丁 then two Extension B characters (each two UTF-16 units).
    const int row2 = CharacterTableView::kCharactersPerRow + 1;
    QCOMPARE(view.describeCharacterAt(middleOf(row2)), u"U+4E01 CJK 统一汉字"_qs);
    QCOMPARE(view.describeCharacterAt(middleOf(row2 + 1)), u"U+20000 CJK 扩展 B"_qs);
    // The first Extension B character takes positions row2 + 1 and row2 + 2, so the second starts
    // at row2 + 3.
    QCOMPARE(view.describeCharacterAt(middleOf(row2 + 3)), u"U+20000 CJK 扩展 B"_qs);
    QCOMPARE(view.describeCharacterAt(QPoint(590, 290)), QString());  // below the text

    QSignalSpy hovered(&view, &CharacterTableView::characterHovered);
    QTest::mouseMove(view.viewport(), middleOf(row2));
    // The move may be delivered later through the event loop, so the test waits for the signal;
    // last() then reads the most recent one.
    QTRY_VERIFY(!hovered.isEmpty());
    QCOMPARE(hovered.last().at(0).toString(), u"U+4E01 CJK 统一汉字"_qs);
}

// U+2EBF0 (Extension I) is in no font Debian ships; a private-use character of plane 16 is in
// none either.
void TestCharacterTableView::marksAndCountsCharactersNoFontHas() {
    const QString extI = QString::fromUcs4(U"\U0002EBF0");
    const QString pua = QString::fromUcs4(U"\U0010FFFD");
    CharacterTableView view;
    const QString table = u"一"_qs + extI +
                          repeated(U'二', CharacterTableView::kCharactersPerRow - 1) + pua +
                          u" 三"_qs;
    view.setCharacters(table);
    // Only U+2EBF0 and U+10FFFD count; the space before 三 does not. Each mark selects both UTF-16
    // units of its character, and marking leaves characters() unchanged.
    QCOMPARE(view.uncoveredCount(), 2);
    const QList<QTextEdit::ExtraSelection> marks = view.extraSelections();
    QCOMPARE(marks.size(), 2);
    QCOMPARE(marks[0].cursor.selectedText(), extI);
    QCOMPARE(marks[1].cursor.selectedText(), pua);  // first of row two
    QCOMPARE(view.characters(), table);
    // New characters replace the old count and marks instead of adding to them.
    view.setCharacters(u"一二"_qs);
    QCOMPARE(view.uncoveredCount(), 0);
    QVERIFY(view.extraSelections().isEmpty());
}

// Q_OBJECT in a .cpp file needs the generated .moc included after the class, as done below.
QTEST_MAIN(TestCharacterTableView)
#include "tst_charactertableview.moc"
