#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTextBlock>
#include <QtTest>

#include "CharacterTableView.h"

// The table view shows rows, but hands back exactly the characters it was given.
class TestCharacterTableView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keepsTheExactCharacters_data();
    void keepsTheExactCharacters();
    void copyingGivesTheCharactersWithoutRowBreaks_data();
    void copyingGivesTheCharactersWithoutRowBreaks();
    void copyingPartOfTwoRows();
};

namespace {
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
    QTest::newRow("empty") << QString() << 1;
    QTest::newRow("one row exactly") << repeated(U'永', row) << 1;
    QTest::newRow("one past a row") << repeated(U'永', row + 1) << 2;
    // Extension B characters are two UTF-16 units; a row never ends between them.
    QTest::newRow("Extension B across rows") << repeated(U'\U00020000', 2 * row + 3) << 3;
    QTest::newRow("mixed") << repeated(U'一', row - 1) + repeated(U'\U0002A6D6', 2) << 2;
}

void TestCharacterTableView::keepsTheExactCharacters() {
    QFETCH(QString, characters);
    QFETCH(int, rows);
    CharacterTableView view;
    view.setCharacters(characters);
    QCOMPARE(view.characters(), characters);
    QCOMPARE(view.blockCount(), rows);
    for (QTextBlock b = view.document()->begin(); b.isValid(); b = b.next()) {
        const QString text = b.text();
        QVERIFY(text.isEmpty() || !text.front().isLowSurrogate());
        QVERIFY(text.isEmpty() || !text.back().isHighSurrogate());
    }
    QString shown = view.toPlainText();
    shown.remove('\n');
    QCOMPARE(shown, characters);
}

void TestCharacterTableView::copyingGivesTheCharactersWithoutRowBreaks_data() {
    QTest::addColumn<QString>("characters");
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
    cursor.setPosition(38);
    cursor.setPosition(43, QTextCursor::KeepAnchor);
    view.setTextCursor(cursor);
    view.copy();
    QCOMPARE(QApplication::clipboard()->text(), characters.mid(38, 4));
}

QTEST_MAIN(TestCharacterTableView)
#include "tst_charactertableview.moc"
