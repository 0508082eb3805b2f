/*
 * Checks reading and saving of text files against real files in one temporary folder. The read
 * tests write exact bytes, let TxtFileReaderWriter find the encoding, and compare the text or look
 * for a message that starts with "fail: ". The save tests compare the bytes on disk, and after a
 * failed save they check that what was there before is untouched. The folder is shared by the
 * tests, so they use file names of their own or write their files again before use.
 */
#include <sys/resource.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <csignal>

#include "TxtFileReaderWriter.h"

namespace {

// The explicit length keeps the zero bytes of the UTF-32 samples; a QByteArray built from the
// pointer alone would end at the first one.
QByteArray bytesOf(const char* data, qsizetype n) {
    return QByteArray(data, n);
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// An unreadable file gives a marker instead of an empty array, so a comparison with expected empty
// content cannot pass by mistake.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Files larger than this cannot be written by this process while the guard lives; the
// limit holds for root too, unlike folder permissions.
class FileSizeLimit {
public:
    // The old limit and signal handler are kept for the destructor. Only the soft limit is
    // lowered, because an unprivileged process may raise that again up to the hard limit but could
    // not win back a lowered hard limit.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);  // a failed write instead of a kill
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit goes back up before the old handler returns, so no write in between can meet the
    // low limit with the signal active again.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_saved{};
    void (*m_oldHandler)(int) = nullptr;
};

}  // namespace

class TestTxtFileReaderWriter : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void read_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        const QString sample = u"中文𠀀A\r\n"_qs;
        QTest::newRow("UTF-8 without BOM") << sample.toUtf8() << sample;
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + sample.toUtf8() << sample;
        // utf16() exposes the units in the host's byte order, so this row relies on a
        // little-endian machine. size() counts units, hence two bytes for each.
        QTest::newRow("UTF-16 LE with BOM")
            << QByteArray("\xFF\xFE") +
                   QByteArray(reinterpret_cast<const char*>(sample.utf16()), sample.size() * 2)
            << sample;
        QByteArray be;
        // Writes each UTF-16 unit high byte first: 中 is 4E2D and becomes 4E 2D, while 𠀀 goes out
        // as its two surrogates, D840 and then DC00.
        for (QChar c : sample) be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
        QTest::newRow("UTF-16 BE with BOM") << QByteArray("\xFE\xFF") + be << sample;
        // These bytes also begin with the UTF-16 LE mark FF FE, so the longer mark has to win;
        // taken as UTF-16 the text would start with a null character.
        QTest::newRow("UTF-32 LE with BOM")
            << bytesOf("\xFF\xFE\x00\x00\x00\x4E\x00\x00\x00\x00\x02\x00", 12) << u"一𠀀"_qs;
        QTest::newRow("UTF-32 BE with BOM")
            << bytesOf("\x00\x00\xFE\xFF\x00\x00\x4E\x00\x00\x02\x00\x00", 12) << u"一𠀀"_qs;
        QTest::newRow("GBK two-byte") << QByteArray("\xD6\xD0\xCE\xC4") << u"中文"_qs;
        // The four bytes count as 5 * 12600 + 2 * 1260 + 1 * 10 + 6 = 65536 places above U+10000,
        // which is U+20000.
        QTest::newRow("GB18030 four-byte Extension B")
            << QByteArray("\x95\x32\x82\x36\xD6\xD0") << u"𠀀中"_qs;
        QTest::newRow("GB18030 with ASCII and CR LF")
            << QByteArray("A\r\n\xD6\xD0") << u"A\r\n中"_qs;
        QTest::newRow("empty file") << QByteArray() << QString();
        QTest::newRow("BOM only") << QByteArray("\xEF\xBB\xBF") << QString();
        // Only the leading mark is dropped; the second EF BB BF decodes to U+FEFF and stays in the
        // text.
        QTest::newRow("a second BOM is a character")
            << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF") << u"\uFEFF"_qs;
    }
    void read() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        // The row's tag makes the file name unique, so no row can read what another one wrote.
        const QString file = path(QStringLiteral("read-%1.txt").arg(QTest::currentDataTag()));
        QVERIFY(writeBytes(file, bytes));
        QCOMPARE(TxtFileReaderWriter::getStringFromFile(file), text);
        QCOMPARE(TxtFileReaderWriter::getStringFromFile(QUrl::fromLocalFile(file)), text);
    }

    void readFailure_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");  // written unless null
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "missing.txt" << QByteArray() << u"没有这个文件或文件夹"_qs;
        QTest::newRow("folder") << "" << QByteArray() << u"文件夹"_qs;
        // FF occurs in neither encoding, and FF FE is no mark here because it does not come first.
        QTest::newRow("neither UTF-8 nor GB18030")
            << "binary.txt" << QByteArray("\x80\xFF\xFE\x80", 4) << u"编码"_qs;
        // The mark selects UTF-16 LE, which leaves the single byte 41 for a two-byte unit.
        QTest::newRow("odd-length UTF-16")
            << "odd.txt" << QByteArray("\xFF\xFE\x41", 3) << u"编码"_qs;
        // After the four-byte mark only three of the four bytes of a character remain.
        QTest::newRow("cut-off UTF-32")
            << "cut32.txt" << QByteArray("\x00\x00\xFE\xFF\x00\x00\x4E", 7) << u"编码"_qs;
        // D6 D0 is a whole character, but 95 32 82 lacks its fourth byte. The good beginning must
        // not be returned as if it were the whole file.
        QTest::newRow("truncated GB18030 four-byte")
            << "cutgb.txt" << QByteArray("\xD6\xD0\x95\x32\x82", 5) << u"编码"_qs;
    }
    void readFailure() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        // An empty name stands for the temporary folder itself.
        const QString file = name.isEmpty() ? m_dir.path() : path(name);
        if (!bytes.isNull()) QVERIFY(writeBytes(file, bytes));
        // A failure comes back in the same string that would carry the text, so the prefix tells
        // them apart. The message must also name the path.
        const QString result = TxtFileReaderWriter::getStringFromFile(file);
        QVERIFY2(result.startsWith(u"fail: "), qPrintable(result));
        QVERIFY2(result.contains(reason), qPrintable(result));
        QVERIFY2(result.contains(file), qPrintable(result));
    }

    // The limit is inclusive: one byte more than kMaxFileSize is refused, exactly kMaxFileSize is
    // read.
    void readRefusesFilesOver64MiB() {
        const QString file = path(QStringLiteral("big.txt"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(TxtFileReaderWriter::kMaxFileSize + 1));  // sparse: costs no disk
        f.close();
        const QString result = TxtFileReaderWriter::getStringFromFile(file);
        QVERIFY2(result.startsWith(u"fail: ") && result.contains(u"64 MiB"), qPrintable(result));
        // resize works by name on the closed file, which now holds exactly the limit in zero
        // bytes.
        QVERIFY(f.resize(TxtFileReaderWriter::kMaxFileSize));
        QVERIFY(!TxtFileReaderWriter::isFailure(TxtFileReaderWriter::getStringFromFile(file)));
        f.remove();
    }

    void readEmptyPath() {
        QVERIFY(TxtFileReaderWriter::getStringFromFile(QString()).startsWith(u"fail: "));
    }

    void saveWritesUtf8WithoutBom() {
        const QString file = path(QStringLiteral("saved.txt"));
        // Longer than the new text, so old bytes left at the end would show in the comparison.
        QVERIFY(writeBytes(file, "old content that is longer than the new one"));
        QCOMPARE(TxtFileReaderWriter::saveStringToFile(file, u"一𠀀\r\nA"_qs), QString());
        QCOMPARE(readBytes(file), u"一𠀀\r\nA"_qs.toUtf8());
        // An empty return means success, and an empty text is a valid one to save: it empties the
        // file.
        QCOMPARE(TxtFileReaderWriter::saveStringToFile(QUrl::fromLocalFile(file), QString()),
                 QString());
        QCOMPARE(readBytes(file), QByteArray());
    }

    void saveFailure_data() {
        QTest::addColumn<QString>("target");
        QTest::newRow("target is a folder") << QStringLiteral("folder");
        QTest::newRow("parent is a file") << QStringLiteral("plain.txt/child.txt");
        QTest::newRow("parent missing") << QStringLiteral("nowhere/child.txt");
    }
    // Sets up the folder and plain.txt again for each row, then checks that the failed save has
    // harmed neither of them.
    void saveFailure() {
        QFETCH(QString, target);
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("folder")));
        QVERIFY(writeBytes(path(QStringLiteral("plain.txt")), "keep"));
        const QString result = TxtFileReaderWriter::saveStringToFile(path(target), u"x"_qs);
        QVERIFY2(result.startsWith(u"fail: ") && result.contains(path(target)), qPrintable(result));
        QVERIFY(QFileInfo(path(QStringLiteral("folder"))).isDir());
        QCOMPARE(readBytes(path(QStringLiteral("plain.txt"))), QByteArray("keep"));
    }

    void failedSaveKeepsTheOldFileWhole() {
        const QString file = path(QStringLiteral("precious.txt"));
        const QByteArray old = u"原来的内容"_qs.toUtf8();
        QVERIFY(writeBytes(file, old));
        QString result;
        {
            FileSizeLimit limit(1024);
            // 100000 characters of three UTF-8 bytes each make 300000 bytes, far more than the
            // 1024 allowed. The inner block lifts the limit again before the checks.
            result = TxtFileReaderWriter::saveStringToFile(file, QString(100000, u'字'));
        }
        QVERIFY2(result.startsWith(u"fail: "), qPrintable(result));
        QCOMPARE(readBytes(file), old);
        // No half-written temporary file is left beside it.
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("precious*")}, QDir::Files),
                 QStringList{QStringLiteral("precious.txt")});
    }
};

QTEST_APPLESS_MAIN(TestTxtFileReaderWriter)
#include "tst_txtfilereaderwriter.moc"
