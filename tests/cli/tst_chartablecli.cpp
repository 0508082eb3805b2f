#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include "TestFiles.h"

namespace {

struct Run {
    int exitCode = -1;
    QByteArray out;
    QString err;
};

Run run(const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(QStringLiteral(CHARTABLE_PATH), args);
    if (!p.waitForStarted()) return {};
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(30000)) return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            QString::fromUtf8(p.readAllStandardError())};
}

}  // namespace

class TestChartableCli : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void compareLabels() {
        // 7 entries and 5 entries, sharing 4 distinct characters.
        QVERIFY(writeFile(path("A.txt"), u"一二三四五六一"_qs.toUtf8()));
        QVERIFY(writeFile(path("B.txt"), u"一二三四七"_qs.toUtf8()));
        const Run r = run({"compare", path("A.txt"), path("B.txt")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QByteArray("1: 7\n2: 5\n1 - 2: 2\n2 - 1: 1\n1 & 2: 4\n1 ^ 2: 7\n"));
        QVERIFY(!QFile::exists(path("A - B.txt")));
    }

    // Counting takes a shortcut for plain UTF-8; every other encoding must count the same.
    void compareCountsAnyEncoding_data() {
        QTest::addColumn<QByteArray>("bytes2");
        const QByteArray utf16le("\xFF\xFE\x59\x4E\x40\xD8\x00\xDC\x0D\x00\x0A\x00", 12);
        QTest::newRow("plain UTF-8") << u"乙𠀀\r\n"_qs.toUtf8();
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + u"乙𠀀\r\n"_qs.toUtf8();
        QTest::newRow("UTF-16 LE") << utf16le;
        QTest::newRow("GB18030") << QByteArray("\xD2\xD2\x95\x32\x82\x36\r\n");
    }
    void compareCountsAnyEncoding() {
        QFETCH(QByteArray, bytes2);
        QVERIFY(writeFile(path("E1.txt"), u"甲乙乙𠀀"_qs.toUtf8()));
        QVERIFY(writeFile(path("E2.txt"), bytes2));
        const QByteArray labels("1: 4\n2: 2\n1 - 2: 1\n2 - 1: 0\n1 & 2: 2\n1 ^ 2: 3\n");
        QCOMPARE(run({"compare", path("E1.txt"), path("E2.txt")}).out, labels);
        QCOMPARE(run({"compare", path("E1.txt"), "-"}, bytes2).out, labels);
    }

    void compareSave() {
        QVERIFY(QDir(m_dir.path()).mkpath("far"));
        QVERIFY(writeFile(path("X.txt"), u"甲乙乙𠀀"_qs.toUtf8()));
        QVERIFY(
            writeFile(path("far/Y.txt"), QByteArray("\xD2\xD2\x95\x32\x82\x36")));  // GB18030 乙𠀀
        const Run r = run({"compare", path("X.txt"), path("far/Y.txt"), "--save"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QByteArray("1: 4\n2: 2\n1 - 2: 1\n2 - 1: 0\n1 & 2: 2\n1 ^ 2: 3\n"));
        QCOMPARE(readFile(path("X - Y.txt")), u"甲"_qs.toUtf8());
        QCOMPARE(readFile(path("Y - X.txt")), QByteArray());
        QCOMPARE(readFile(path("X & Y.txt")), u"乙𠀀"_qs.toUtf8());
        QCOMPARE(readFile(path("X ^ Y.txt")), u"甲乙𠀀"_qs.toUtf8());
        QCOMPARE(QDir(path("far")).entryList(QDir::Files), QStringList{"Y.txt"});
    }

    // A table whose text happens to begin with "fail: " is a table, with or without --save.
    void aTableThatReadsLikeAFailureIsATable_data() {
        QTest::addColumn<QStringList>("extra");
        QTest::newRow("counts only") << QStringList();
        QTest::newRow("--save") << QStringList{"--save"};
    }
    void aTableThatReadsLikeAFailureIsATable() {
        QFETCH(QStringList, extra);
        QVERIFY(writeFile(path("F1.txt"), "fail: x"));
        QVERIFY(writeFile(path("F2.txt"), u"fx永"_qs.toUtf8()));
        const Run r = run(QStringList{"compare", path("F1.txt"), path("F2.txt")} + extra);
        QCOMPARE(r.err, QString());
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QByteArray("1: 7\n2: 3\n1 - 2: 5\n2 - 1: 1\n1 & 2: 2\n1 ^ 2: 8\n"));
        const Run dedupe = run({"dedupe", path("F1.txt"), "-"});
        QCOMPARE(dedupe.exitCode, 0);
        QCOMPARE(dedupe.out, QByteArray("fail: x"));
    }

    void convert_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("output");
        QTest::newRow("to-codes") << "to-codes" << u"一\r\n𠀀"_qs.toUtf8()
                                  << QByteArray("4E00\r\n20000");
        QTest::newRow("to-chars") << "to-chars" << QByteArray("4E00\r\nU+20000\r\n")
                                  << u"一𠀀"_qs.toUtf8();
        QTest::newRow("dedupe") << "dedupe" << u"二一二"_qs.toUtf8() << u"二一"_qs.toUtf8();
        QTest::newRow("UTF-16 input")
            << "dedupe" << QByteArray("\xFF\xFE\x00\x4E\x00\x4E", 6) << u"一"_qs.toUtf8();
    }
    void convert() {
        QFETCH(QString, command);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, output);
        QVERIFY(writeFile(path("in.txt"), input));
        Run r = run({command, path("in.txt"), path("out.txt")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(readFile(path("out.txt")), output);
        // "-" reads standard input and writes standard output.
        r = run({command, "-", "-"}, input);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, output);
    }

    // LF line ends read; lines that still give U+FFFD are named on standard error, and the
    // table is written all the same.
    void toCharsNamesUnreadableLines() {
        QVERIFY(writeFile(path("in.txt"), QByteArray("4E00\nxx\n4E01\n")));
        const Run r = run({"to-chars", path("in.txt"), path("out.txt")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(readFile(path("out.txt")), u"一\uFFFD丁"_qs.toUtf8());
        QCOMPARE(r.err.trimmed(), u"1 行无法识别：第 2 行"_qs);
    }

    void failures_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const QString dir = m_dir.path();
        QTest::newRow("missing input") << QStringList{"to-codes", dir + "/none.txt", dir + "/o.txt"}
                                       << 1 << u"文件读取失败，原因：fail: "_qs;
        QTest::newRow("missing file 2") << QStringList{"compare", dir + "/A.txt", dir + "/none.txt"}
                                        << 1 << u"文件读取失败，原因：fail: "_qs;
        QTest::newRow("output is a folder")
            << QStringList{"dedupe", dir + "/A.txt", dir} << 1 << u"文件保存失败，原因：fail: "_qs;
        QTest::newRow("no command") << QStringList() << 2 << QString();
        QTest::newRow("unknown command") << QStringList{"sort", "a", "b"} << 2 << QString();
        QTest::newRow("missing argument") << QStringList{"to-chars", "a"} << 2 << QString();
        QTest::newRow("extra argument") << QStringList{"compare", "a", "b", "c"} << 2 << QString();
        QTest::newRow("unknown option")
            << QStringList{"compare", "a", "b", "--fast"} << 2 << QString();
        QTest::newRow("--save with stdin")
            << QStringList{"compare", "-", "b", "--save"} << 2 << QString();
    }
    void failures() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QVERIFY(writeFile(path("A.txt"), "A"));
        const Run r = run(args);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.startsWith(message) && !r.err.isEmpty(), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
    }

    void saveFailureExitsWithOne() {
        QVERIFY(writeFile(path("P.txt"), "a"));
        QVERIFY(writeFile(path("Q.txt"), "b"));
        QVERIFY(QDir(m_dir.path()).mkpath("P & Q.txt"));  // one result name taken by a folder
        const Run r = run({"compare", path("P.txt"), path("Q.txt"), "--save"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.startsWith(u"fail: "), qPrintable(r.err));
        QCOMPARE(readFile(path("P ^ Q.txt")), QByteArray("ab"));
    }

    void sameNamedTablesDoNotOverwriteEachOther() {
        QVERIFY(QDir(m_dir.path()).mkpath("v1") && QDir(m_dir.path()).mkpath("v2"));
        QVERIFY(writeFile(path("v1/GB.txt"), "ab"));
        QVERIFY(writeFile(path("v2/GB.txt"), "bc"));
        const Run r = run({"compare", path("v1/GB.txt"), path("v2/GB.txt"), "--save"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.startsWith(u"fail: 两个文件同名"), qPrintable(r.err));
        QCOMPARE(readFile(path("v1/GB - GB.txt")), QByteArray("a"));
    }

    void help() {
        const Run r = run({"--help"});
        QCOMPARE(r.exitCode, 0);
        for (const char* word : {"to-codes", "to-chars", "dedupe", "compare", "--save"})
            QVERIFY2(r.out.contains(word), word);
    }
};

QTEST_APPLESS_MAIN(TestChartableCli)
#include "tst_chartablecli.moc"
