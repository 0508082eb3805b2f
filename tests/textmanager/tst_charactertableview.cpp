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
    void copyingGivesTheCharactersWithoutRowBreaks();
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

void TestCharacterTableView::copyingGivesTheCharactersWithoutRowBreaks() {
    const QString characters = repeated(U'\U00020001', 100) + repeated(U'字', 5);
    CharacterTableView view;
    view.setCharacters(characters);
    view.selectAll();
    view.copy();
    QCOMPARE(QApplication::clipboard()->text(), characters);
}

QTEST_MAIN(TestCharacterTableView)
#include "tst_charactertableview.moc"
