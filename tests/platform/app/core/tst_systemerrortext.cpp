/*
 * Pins the Chinese reason that SystemErrorText gives for a failed file operation, reached three
 * ways: from an errno value, from a QFile or QSaveFile whose open has just failed, and from
 * message text. The errno rows hold known codes plus one unknown, and the file cases provoke real
 * failures in a temporary folder.
 */
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

#include "SystemErrorText.h"

// The reasons of failed file operations read in Chinese, never in the system's English.
class TestSystemErrorText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void errnoValues_data() {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << ENOENT << u"没有这个文件或文件夹"_qs;
        QTest::newRow("permission") << EACCES << u"没有权限"_qs;
        QTest::newRow("disk full") << ENOSPC << u"磁盘已满"_qs;
        QTest::newRow("read-only disk") << EROFS << u"磁盘是只读的"_qs;
        QTest::newRow("no text of its own") << 9999 << u"系统错误（编号 9999）"_qs;
    }
    void errnoValues() {
        QFETCH(int, error);
        QFETCH(QString, reason);
        QCOMPARE(SystemErrorText::fromErrno(error), reason);
    }

    // What Qt's own file classes report, as they report it.
    void failedFiles() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile missing(dir.filePath(QStringLiteral("none.txt")));
        QVERIFY(!missing.open(QIODevice::ReadOnly));
        QCOMPARE(SystemErrorText::fromFile(missing), u"没有这个文件或文件夹"_qs);

        // A folder cannot be opened for writing even by root, so this case does not depend on
        // permissions.
        QFile folder(dir.path());
        QVERIFY(!folder.open(QIODevice::WriteOnly));
        QCOMPARE(SystemErrorText::fromFile(folder), u"这是文件夹"_qs);

        QSaveFile inMissingFolder(dir.filePath(QStringLiteral("gone/a.txt")));
        QVERIFY(!inMissingFolder.open(QIODevice::WriteOnly));
        QCOMPARE(SystemErrorText::fromFile(inMissingFolder), u"没有这个文件或文件夹"_qs);
    }

    void systemTexts() {
        // qt_error_string turns the number into message text, so the text has to lead back to the
        // same reason as ENOSPC itself.
        QCOMPARE(SystemErrorText::fromSystemText(qt_error_string(ENOSPC)), u"磁盘已满"_qs);
        QCOMPARE(SystemErrorText::fromSystemText(QStringLiteral("odd")), u"系统错误：odd"_qs);
    }
};

QTEST_GUILESS_MAIN(TestSystemErrorText)
#include "tst_systemerrortext.moc"
