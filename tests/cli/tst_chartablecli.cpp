/*
 * Runs the chartable command as a child process and checks its exit code, its two output streams
 * and the files it leaves behind. run() feeds standard input and waits; the tests that need finer
 * control of a pipe drive QProcess themselves. Input files are written to one temporary folder
 * shared by the whole class, so tests rewrite the names they use or remove what an earlier row
 * left. Expected results are spelled out as exact bytes, since encodings and line ends are part of
 * what the command promises.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include "TestFiles.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The output stays as raw bytes so that encoding and line ends can be compared exactly, while the
// messages are decoded as text. An exit code of -1 means that the command did not start, did not
// finish in time or crashed.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QString err;
};

Run run(const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(QStringLiteral(CHARTABLE_PATH), args);
    if (!p.waitForStarted()) return {};
    // write() merely queues the bytes; they are sent while waitForFinished() runs, which needs no
    // event loop.
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(30000)) return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            QString::fromUtf8(p.readAllStandardError())};
}

// What the node at path is (S_IFREG, S_IFIFO, …), 0 when there is none.
mode_t nodeType(const QString& path) {
    struct stat st {};
    // lstat does not follow links, so a node replaced by a link would be reported as a link. The
    // mask drops the permission bits and leaves the type.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// A table of count characters from the URO and Extension B, a line break after every 40.
QByteArray largeTable(qsizetype count) {
    QString text;
    // Room for the worst case: two UTF-16 units per character, as those of Extension B need, plus
    // one break for every 40.
    text.reserve(count * 2 + count / 40);
    for (qsizetype i = 0; i < count; ++i) {
        // Every third character comes from Extension B and the others from the URO, and the
        // remainders keep both inside their ranges. i = 0 gives U+20000, 1 gives U+4E07, 2 gives
        // U+4E0E and 3 gives U+20003.
        const char32_t c =
            i % 3 ? 0x4E00 + char32_t(i * 7 % 0x5200) : 0x20000 + char32_t(i % 0xA6D0);
        text.append(QString::fromUcs4(&c, 1));
        // The first break follows i = 39, which is the 40th character.
        if (i % 40 == 39) text.append(u'\n');
    }
    return text.toUtf8();
}

}  // namespace

// The rows of a data-driven test share m_dir with all the others, so a name such as A.txt is
// written anew by each test that reads it.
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
        // The first two figures count entries with repeats, the rest count distinct characters. 一
        // stands twice in A, so "1" is 7 though six characters differ. "1 - 2" is 五六, "2 - 1" is
        // 七, and "1 ^ 2" is the union, 一 to 七, hence 7.
        QCOMPARE(r.out, QByteArray("1: 7\n2: 5\n1 - 2: 2\n2 - 1: 1\n1 & 2: 4\n1 ^ 2: 7\n"));
        // Without --save the command prints counts and leaves no result files.
        QVERIFY(!QFile::exists(path("A - B.txt")));
    }

    // Counting takes a shortcut for plain UTF-8; every other encoding must count the same.
    void compareCountsAnyEncoding_data() {
        QTest::addColumn<QByteArray>("bytes2");
        // The length is given because the text contains zero bytes, at which a plain C string
        // would end. The units are the byte order mark, 乙, the pair D840 DC00 for 𠀀, then CR and
        // LF.
        const QByteArray utf16le("\xFF\xFE\x59\x4E\x40\xD8\x00\xDC\x0D\x00\x0A\x00", 12);
        QTest::newRow("plain UTF-8") << u"乙𠀀\r\n"_qs.toUtf8();
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + u"乙𠀀\r\n"_qs.toUtf8();
        QTest::newRow("UTF-16 LE") << utf16le;
        // 乙 takes two bytes and 𠀀 four in this encoding. As in the other rows, neither the line
        // end nor a byte order mark counts as an entry, so the table has two.
        QTest::newRow("GB18030") << QByteArray("\xD2\xD2\x95\x32\x82\x36\r\n");
    }
    void compareCountsAnyEncoding() {
        QFETCH(QByteArray, bytes2);
        QVERIFY(writeFile(path("E1.txt"), u"甲乙乙𠀀"_qs.toUtf8()));
        QVERIFY(writeFile(path("E2.txt"), bytes2));
        const QByteArray labels("1: 4\n2: 2\n1 - 2: 1\n2 - 1: 0\n1 & 2: 2\n1 ^ 2: 3\n");
        QCOMPARE(run({"compare", path("E1.txt"), path("E2.txt")}).out, labels);
        // The same bytes through standard input must be recognised as they are from a file.
        QCOMPARE(run({"compare", path("E1.txt"), "-"}, bytes2).out, labels);
    }

    void compareSave() {
        QVERIFY(QDir(m_dir.path()).mkpath("far"));
        QVERIFY(writeFile(path("X.txt"), u"甲乙乙𠀀"_qs.toUtf8()));
        QVERIFY(
            writeFile(path("far/Y.txt"), QByteArray("\xD2\xD2\x95\x32\x82\x36")));  // GB18030 乙𠀀
        // The tables lie in different folders. The results go beside the first one and are named
        // after both files without their extensions; the second folder must gain nothing.
        const Run r = run({"compare", path("X.txt"), path("far/Y.txt"), "--save"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QByteArray("1: 4\n2: 2\n1 - 2: 1\n2 - 1: 0\n1 & 2: 2\n1 ^ 2: 3\n"));
        QCOMPARE(readFile(path("X - Y.txt")), u"甲"_qs.toUtf8());
        QCOMPARE(readFile(path("Y - X.txt")), QByteArray());
        QCOMPARE(readFile(path("X & Y.txt")), u"乙𠀀"_qs.toUtf8());
        // The union keeps the order of first appearance and drops the repeated 乙. It is written as
        // UTF-8 although the second table was GB18030.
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
        // Seven entries, as the colon and the space count too. F2 shares f and x with it, which
        // leaves a, i, l, colon and space as the five of "1 - 2", 永 as the one of "2 - 1", and
        // eight in the union.
        QVERIFY(writeFile(path("F1.txt"), "fail: x"));
        QVERIFY(writeFile(path("F2.txt"), u"fx永"_qs.toUtf8()));
        const Run r = run(QStringList{"compare", path("F1.txt"), path("F2.txt")} + extra);
        QCOMPARE(r.err, QString());
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QByteArray("1: 7\n2: 3\n1 - 2: 5\n2 - 1: 1\n1 & 2: 2\n1 ^ 2: 8\n"));
        // No character repeats, so dedupe must return the text as it is, and not treat its own
        // result as an error message.
        const Run dedupe = run({"dedupe", path("F1.txt"), "-"});
        QCOMPARE(dedupe.exitCode, 0);
        QCOMPARE(dedupe.out, QByteArray("fail: x"));
    }

    void convert_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("output");
        // Codes are separated by CR LF with none after the last, and line breaks in the input
        // produce no code.
        QTest::newRow("to-codes") << "to-codes" << u"一\r\n𠀀"_qs.toUtf8()
                                  << QByteArray("4E00\r\n20000");
        // Codes are read with or without the U+ prefix, and the line end after the last one adds
        // nothing to the result.
        QTest::newRow("to-chars") << "to-chars" << QByteArray("4E00\r\nU+20000\r\n")
                                  << u"一𠀀"_qs.toUtf8();
        // The first appearance of a character decides its place: the second 二 goes, and 二 stays
        // ahead of 一.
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

    // LF line ends read; codes that name no character are left out, never written as U+FFFD,
    // and their lines are named on standard error; the rest of the table is written.
    void toCharsNamesUnreadableLines() {
        QVERIFY(writeFile(path("in.txt"), QByteArray("4E00\nxx\n4E01\n")));
        const Run r = run({"to-chars", path("in.txt"), path("out.txt")});
        // Lines left out are a warning and not a failure, so the exit code stays 0 and the message
        // on standard error is the sole sign of them.
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(readFile(path("out.txt")), u"一丁"_qs.toUtf8());
        QCOMPARE(r.err.trimmed(), u"1 行无法识别，已略去：第 2 行"_qs);
    }

    // Rows with exit code 1 are files that could not be read or saved; those with 2 are command
    // lines that were refused.
    void failures_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const QString dir = m_dir.path();
        QTest::newRow("missing input") << QStringList{"to-codes", dir + "/none.txt", dir + "/o.txt"}
                                       << 1 << u"文件读取失败，原因：没有这个文件或文件夹："_qs;
        QTest::newRow("missing file 2") << QStringList{"compare", dir + "/A.txt", dir + "/none.txt"}
                                        << 1 << u"文件读取失败，原因：没有这个文件或文件夹："_qs;
        QTest::newRow("output is a folder") << QStringList{"dedupe", dir + "/A.txt", dir} << 1
                                            << u"文件保存失败，原因：目标是文件夹"_qs;
        QTest::newRow("output folder missing")
            << QStringList{"dedupe", dir + "/A.txt", dir + "/none/o.txt"} << 1
            << u"文件保存失败，原因：所在文件夹不存在"_qs;
        QTest::newRow("no command") << QStringList() << 2 << QString();
        QTest::newRow("unknown command") << QStringList{"sort", "a", "b"} << 2 << QString();
        QTest::newRow("missing argument") << QStringList{"to-chars", "a"} << 2 << QString();
        QTest::newRow("extra argument") << QStringList{"compare", "a", "b", "c"} << 2 << QString();
        QTest::newRow("unknown option")
            << QStringList{"compare", "a", "b", "--fast"} << 2 << QString();
        // Saved results are named after the two tables, and standard input has no file name to
        // give.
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
        // The usage rows carry an empty message, which every text starts with. For them the second
        // condition does the work: something must have been said on standard error.
        QVERIFY2(r.err.startsWith(message) && !r.err.isEmpty(), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
    }

    void saveFailureExitsWithOne() {
        QVERIFY(writeFile(path("P.txt"), "a"));
        QVERIFY(writeFile(path("Q.txt"), "b"));
        QVERIFY(QDir(m_dir.path()).mkpath("P & Q.txt"));  // one result name taken by a folder
        const Run r = run({"compare", path("P.txt"), path("Q.txt"), "--save"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.startsWith(u"文件保存失败，原因：目标是文件夹"), qPrintable(r.err));
        // One result could not be saved, but the union is still written, so a failure does not
        // discard the other results.
        QCOMPARE(readFile(path("P ^ Q.txt")), QByteArray("ab"));
    }

    void sameNamedTablesDoNotOverwriteEachOther() {
        QVERIFY(QDir(m_dir.path()).mkpath("v1") && QDir(m_dir.path()).mkpath("v2"));
        QVERIFY(writeFile(path("v1/GB.txt"), "ab"));
        QVERIFY(writeFile(path("v2/GB.txt"), "bc"));
        const Run r = run({"compare", path("v1/GB.txt"), path("v2/GB.txt"), "--save"});
        // Both differences would be called "GB - GB.txt". The first, "a", is kept, and the second,
        // which would be "c", is reported instead of being written over it.
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.startsWith(u"文件保存失败，原因：两个文件同名"), qPrintable(r.err));
        QCOMPARE(readFile(path("v1/GB - GB.txt")), QByteArray("a"));
    }

    // Standard input is read to its end, however its writer paces it: here the command has
    // drained the first write before the second comes.
    void standardInputInTwoWrites_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<QByteArray>("out");
        const QByteArray chars1 = u"一二三\n"_qs.toUtf8(), chars2 = u"四五一\n"_qs.toUtf8();
        QTest::newRow("dedupe") << QStringList{"dedupe", "-", "-"} << chars1 << chars2
                                << u"一二三四五"_qs.toUtf8();
        QTest::newRow("to-codes") << QStringList{"to-codes", "-", "-"} << chars1 << chars2
                                  << QByteArray("4E00\r\n4E8C\r\n4E09\r\n56DB\r\n4E94\r\n4E00");
        // The break falls inside the code 4E8C, so a reader that treated each chunk as complete
        // would see 4E and 8C as separate codes.
        QTest::newRow("to-chars") << QStringList{"to-chars", "-", "-"} << QByteArray("4E00\r\n4E")
                                  << QByteArray("8C\r\n20000") << u"一二𠀀"_qs.toUtf8();
        // The two writes make 一二三四五一: six entries but five distinct characters, so "2" is 6 and "2
        // - 1" is 5. With A, which is not among them, the union has 6.
        QTest::newRow("compare") << QStringList{"compare", path("A.txt"), "-"} << chars1 << chars2
                                 << QByteArray(
                                        "1: 1\n2: 6\n1 - 2: 1\n2 - 1: 5\n1 & 2: 0\n1 ^ 2: 6\n");
    }
    void standardInputInTwoWrites() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(QByteArray, out);
        QVERIFY(writeFile(path("A.txt"), "A"));
        const QString fifo = path("stdin.fifo");
        // The FIFO of the row before is still there, and mkfifo fails on an existing path.
        QFile::remove(fifo);
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        // Read and write, so that opening does not wait for the other side.
        const int writer = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(writer >= 0);
        // The few bytes fit into the pipe's buffer, so this returns although the command has not
        // been started yet.
        QVERIFY(::write(writer, first.constData(), size_t(first.size())) == first.size());
        QProcess p;
        p.setStandardInputFile(fifo);
        p.start(QStringLiteral(CHARTABLE_PATH), args);
        QVERIFY(p.waitForStarted());
        // FIONREAD gives the number of bytes still unread in the pipe. A failed call yields -1,
        // which cannot pass for an empty pipe.
        const auto waiting = [writer] {
            int n = -1;
            return ::ioctl(writer, FIONREAD, &n) == 0 ? n : -1;
        };
        // Zero means that the command has taken the whole first write. Only then is the second
        // sent, so the two cannot arrive as one chunk.
        QTRY_COMPARE(waiting(), 0);
        // The close that follows removes the last writer, and that is what lets the command see
        // the end of its input and finish.
        QVERIFY(::write(writer, second.constData(), size_t(second.size())) == second.size());
        ::close(writer);
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.readAllStandardError(), QByteArray());
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(p.readAllStandardOutput(), out);
    }

    // Only plain files are written: a pipe or device keeps what it is, and the command neither
    // waits for a reader nor swaps the node for a file.
    void outputsThatAreNoPlainFile_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("message");
        for (const char* command : {"to-codes", "to-chars", "dedupe"}) {
            QTest::addRow("%s to a named pipe", command)
                << command << int(S_IFIFO) << u"命名管道"_qs;
            QTest::addRow("%s to a device", command) << command << int(S_IFCHR) << u"设备"_qs;
        }
    }
    void outputsThatAreNoPlainFile() {
        QFETCH(QString, command);
        QFETCH(int, type);
        QFETCH(QString, message);
        // "4E00" suits all three commands: to-chars reads it as one code, the other two as four
        // characters. The run thus gets as far as saving.
        QVERIFY(writeFile(path("in.txt"), "4E00"));
        const QString node = path("node");
        // Clears the node of the row before, which would make mknod fail and the row be skipped.
        QFile::remove(node);
        // The device is a /dev/null of the test's own, so that a fault spoils nothing else.
        if (::mknod(QFile::encodeName(node).constData(), mode_t(type) | 0600,
                    type == S_IFCHR ? makedev(1, 3) : 0) != 0)
            QSKIP("cannot make the node here (a device needs root)");
        const Run r = run({command, path("in.txt"), node});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.startsWith(u"文件保存失败，原因：") && r.err.contains(message),
                 qPrintable(r.err));
        // Still the same kind of node, so it was not replaced by a plain file.
        QCOMPARE(nodeType(node), mode_t(type));
        // QDir::System is needed for pipes and devices to be listed at all. The pattern would also
        // catch a temporary file left beside the node under a name that begins with it.
        QCOMPARE(QDir(m_dir.path()).entryList({"node*"}, QDir::AllEntries | QDir::System),
                 QStringList{"node"});
    }

    // A lone surrogate is no character: the table is refused with its line, nothing written.
    void loneSurrogatesAreRefused_data() {
        QTest::addColumn<QStringList>("args");  // "@" stands for the damaged file
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("where");
        // UTF-16 LE: 一 CR LF 二 LF, then a high surrogate before "A" on line 3.
        const QByteArray le("\xFF\xFE\x00\x4E\x0D\x00\x0A\x00\x8C\x4E\x0A\x00\x00\xD8\x41\x00", 16);
        // UTF-16 BE: a low surrogate alone on line 1, after a whole pair.
        const QByteArray be("\xFE\xFF\xD8\x40\xDC\x00\xDC\x00", 8);
        // UTF-16 LE ending in a high surrogate.
        const QByteArray cut("\xFF\xFE\x00\x4E\x0A\x00\x3D\xD8", 8);
        QTest::newRow("to-codes") << QStringList{"to-codes", "@", path("o.txt")} << le
                                  << u"第 3 行有不成对的代理项 D800"_qs;
        QTest::newRow("to-codes, standard output")
            << QStringList{"to-codes", "@", "-"} << le << u"第 3 行有不成对的代理项 D800"_qs;
        // The surrogate pair in front is whole and must be accepted; the message has to name the
        // lone DC00 after it.
        QTest::newRow("dedupe, big endian") << QStringList{"dedupe", "@", path("o.txt")} << be
                                            << u"第 1 行有不成对的代理项 DC00"_qs;
        // Nothing follows the high surrogate here, so the fault can be noticed only once the input
        // has ended.
        QTest::newRow("dedupe, at the very end")
            << QStringList{"dedupe", "-", "-"} << cut << u"第 2 行有不成对的代理项 D83D"_qs;
        QTest::newRow("compare") << QStringList{"compare", path("A.txt"), "@", "--save"} << le
                                 << u"第 3 行"_qs;
        QTest::newRow("to-chars") << QStringList{"to-chars", "@", path("o.txt")} << le
                                  << u"第 3 行"_qs;
    }
    void loneSurrogatesAreRefused() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, where);
        QVERIFY(writeFile(path("A.txt"), "A"));
        QVERIFY(writeFile(path("damaged.txt"), bytes));
        // Removed beforehand, so that the check for its absence below speaks of this run alone.
        QFile::remove(path("o.txt"));
        args.replaceInStrings(QStringLiteral("@"), path("damaged.txt"));
        // The bytes are always offered on standard input as well, but just the row whose arguments
        // are "-" reads them from there.
        const Run r = run(args, bytes);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.startsWith(u"文件读取失败，原因："_qs + where), qPrintable(r.err));
        QCOMPARE(r.out, QByteArray());
        QVERIFY(!QFile::exists(path("o.txt")));
        QVERIFY(!QFile::exists(path("A - damaged.txt")));
    }

    // Whatever to-codes writes, to-chars reads back: here a code table past 64 MiB.
    void largeTablesRoundTrip() {
        // The size follows from the mix: 3,833,334 codes of five digits and 7,666,666 of four,
        // each with its CR LF, come to about 72.8 million bytes, above the 67,108,864 of 64 MiB.
        // Far fewer characters would not pass that mark.
        const QByteArray table = largeTable(11'500'000);
        QVERIFY(writeFile(path("large.txt"), table));
        Run r = run({"to-codes", path("large.txt"), path("large.codes")});
        QCOMPARE(r.err, QString());
        QCOMPARE(r.exitCode, 0);
        QVERIFY(QFileInfo(path("large.codes")).size() > 64 * 1024 * 1024);
        r = run({"to-chars", path("large.codes"), path("large.back")});
        QCOMPARE(r.err, QString());
        QCOMPARE(r.exitCode, 0);
        QByteArray expected = table;
        // to-codes writes no code for a line break, so the breaks cannot come back. Removing the
        // byte is correct in UTF-8, where 0x0A never occurs inside a longer character.
        expected.replace('\n', QByteArray());
        QVERIFY(readFile(path("large.back")) == expected);
        for (const char* name : {"large.txt", "large.codes", "large.back"})
            QFile::remove(path(name));
    }

    void help() {
        // Help that was asked for goes to standard output with exit code 0, unlike the usage
        // errors above, which leave standard output empty and end with 2.
        const Run r = run({"--help"});
        QCOMPARE(r.exitCode, 0);
        for (const char* word : {"to-codes", "to-chars", "dedupe", "compare", "--save"})
            QVERIFY2(r.out.contains(word), word);
    }
};

// No application object is needed: the waitFor functions of QProcess work without an event loop.
QTEST_APPLESS_MAIN(TestChartableCli)
#include "tst_chartablecli.moc"
