/*
 * Feeds lists of strings to the free function removingDuplicates and compares the whole result, so
 * both the surviving entries and their order are pinned. Each row of the data slot supplies one
 * input and the list expected for it.
 */
#include <QTest>

#include "RemovingDuplicates.h"

class TestRemovingDuplicates : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void removingDuplicates_data() {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty") << QStringList() << QStringList();
        QTest::newRow("no repeats keeps order")
            << QStringList{"C", "A", "B"} << QStringList{"C", "A", "B"};
        QTest::newRow("first occurrence stays")
            << QStringList{"B", "A", "B", "C", "A"} << QStringList{"B", "A", "C"};
        QTest::newRow("all the same") << QStringList{"4E00", "4E00", "4E00"} << QStringList{"4E00"};
        QTest::newRow("texts compared exactly")
            << QStringList{"4e00", "4E00", "U+4E00"} << QStringList{"4e00", "4E00", "U+4E00"};
        QTest::newRow("empty entries too") << QStringList{"", "A", ""} << QStringList{"", "A"};
    }
    void removingDuplicates() {
        QFETCH(QStringList, list);
        QFETCH(QStringList, expected);
        // The leading :: reaches the free function; inside this class the bare name would find the
        // test slot itself.
        QCOMPARE(::removingDuplicates(list), expected);
    }
};

QTEST_APPLESS_MAIN(TestRemovingDuplicates)
#include "tst_removingduplicates.moc"
