/*
 * Drives the text manager window as a user would: the tests write small tables into a temporary
 * folder, fill in fields, click buttons, and then look at tab labels, views, stored results,
 * recorded alerts and files on disk. init() and cleanup() give every test and every data row its
 * own folder, dialog script and window. Answers for file panels and questions must be queued
 * before the click that needs them, because the dialogs run during the click. compare() is the way
 * into every comparison, and the save tests build on the results it leaves in the controller.
 */
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "Dialogs.h"
#include "GuiTestMain.h"
#include "TestFiles.h"
#include "TextManagerWindowController.h"

namespace {

using Alert = ScriptedDialogs::Alert;

}  // namespace

class TestTextManagerWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Answers the panels and questions from a script and records each request and alert, so that
    // no real dialog waits for a user. The records grow through a test unless it clears them,
    // which is why later checks expect running totals.
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    // The test never deletes the controller itself. QPointer turns null once the object is
    // destroyed, and cleanup() relies on that to see that closing the window got rid of it.
    QPointer<TextManagerWindowController> c;

    QString path(const QString& name) const { return m_dir->filePath(name); }
    // Writes UTF-8 and returns the full path. Writing the same name again replaces the content, as
    // saveAsksBeforeReplacing() needs. QVERIFY cannot be used in a function that returns a value,
    // so a failed write ends the whole run through qFatal.
    QString file(const QString& name, const QString& text) {
        const QString p = path(name);
        if (!writeFile(p, text.toUtf8())) qFatal("cannot write %s", qPrintable(p));
        return p;
    }
    // Joins message and information with "|", so that one list comparison checks the number, order
    // and wording of the alerts. Title and icon are not included and are checked separately.
    QStringList alertTexts() const {
        QStringList out;
        for (const Alert& a : m_dialogs->alerts) out << a.message + u'|' + a.information;
        return out;
    }
    // The order is table 1, table 2, only in 1, only in 2, in both, in either. views() uses the
    // same order, and tests index into both lists by it.
    QStringList labels() const {
        return {TextManagerWindowController::tabLabel(c->tabUnicodes1),
                TextManagerWindowController::tabLabel(c->tabUnicodes2),
                TextManagerWindowController::tabLabel(c->tabUnicodesOnly1),
                TextManagerWindowController::tabLabel(c->tabUnicodesOnly2),
                TextManagerWindowController::tabLabel(c->tabUnicodesBoth1And2),
                TextManagerWindowController::tabLabel(c->tabUnicodesEither1Or2)};
    }
    QStringList views() const {
        return {c->txtUnicodes1->characters(),         c->txtUnicodes2->characters(),
                c->txtUnicodesOnly1->characters(),     c->txtUnicodesOnly2->characters(),
                c->txtUnicodesBoth1And2->characters(), c->txtUnicodesEither1Or2->characters()};
    }
    // The comparison is finished when the click returns, so callers check results right away.
    // Paths go in exactly as given; an empty or missing one is passed on for the window to handle.
    void compare(const QString& p1, const QString& p2) {
        c->txtFileName1->setText(p1);
        c->txtFileName2->setText(p2);
        QTest::mouseClick(c->btnCompare, Qt::LeftButton);
    }
    // Makes set contents comparable without depending on their order. Sorting code points rather
    // than QChars keeps surrogate pairs whole: sorting "𠀀𠀁" by unit would tear both pairs apart.
    // Repeats are kept, so a duplicate in a result still shows up as a difference.
    static QString sortedChars(const QString& s) {
        QList<uint> ucs = s.toUcs4();
        std::sort(ucs.begin(), ucs.end());
        return QString::fromUcs4(reinterpret_cast<const char32_t*>(ucs.constData()), ucs.size());
    }

private Q_SLOTS:
    // Runs before each test and each data row, so nothing carries over from the one before.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_dialogs = std::make_unique<ScriptedDialogs>();
        c = new TextManagerWindowController();
        c->showWindow(nullptr);
        QVERIFY(c->isWindowLoaded());
        QVERIFY(QTest::qWaitForWindowExposed(c->window()));
    }
    void cleanup() {
        if (c) c->close();
        // QTRY_VERIFY keeps the event loop running, which lets a deferred deletion happen. The
        // dialogs and the folder go only after the controller is gone, so it cannot reach for them
        // while closing.
        QTRY_VERIFY(c.isNull());
        m_dialogs.reset();
        m_dir.reset();
    }

    // The results are optionals: having no value means "not compared", which differs from a
    // comparison that found nothing. The tags decide which file name field an open button fills.
    void newWindowHasNoResults() {
        QVERIFY(!c->unicodes1 && !c->unicodes2 && !c->unicodesOnly1 && !c->unicodesOnly2 &&
                !c->unicodesBoth1And2 && !c->unicodesEither1Or2);
        QCOMPARE(c->btnOpenFile1->property("tag"), QVariant(0));
        QCOMPARE(c->btnOpenFile2->property("tag"), QVariant(1));
    }

    // "&" marks a shortcut key in a tab's text: the label must still show its ampersand, before
    // and after a comparison, not an underlined blank.
    void ampersandLabelShowsItsAmpersand() {
        const auto* tabs = c->window()->findChild<QTabWidget*>();
        QVERIFY(tabs);
        const int index = tabs->indexOf(c->tabUnicodesBoth1And2);
        // Qt draws "&&" in a tab's text as a single ampersand. tabLabel() undoes the doubling, so
        // labels() can be compared with plain "1 & 2".
        QCOMPARE(tabs->tabText(index), u"1 && 2"_qs);
        compare(file("a.txt", "一二"), file("b.txt", "二三"));
        // 一二 and 二三 share only 二, hence the count of 1.
        QCOMPARE(tabs->tabText(index), u"1 && 2: 1"_qs);
        QCOMPARE(TextManagerWindowController::tabLabel(c->tabUnicodesBoth1And2), u"1 & 2: 1"_qs);
    }

    // "1 ^ 2" keeps its label; its tooltip says it is the union, and every tab says what it
    // holds in the same form.
    void tabsSayWhatTheyHold() {
        const auto* tabs = c->window()->findChild<QTabWidget*>();
        QVERIFY(tabs);
        QCOMPARE(tabs->tabText(tabs->indexOf(c->tabUnicodesEither1Or2)), u"1 ^ 2"_qs);
        QCOMPARE(tabs->tabToolTip(tabs->indexOf(c->tabUnicodesEither1Or2)),
                 u"并集：在 1 或 2 中出现的字"_qs);
        QCOMPARE(tabs->tabToolTip(tabs->indexOf(c->tabUnicodesBoth1And2)),
                 u"交集：在 1 和 2 中都出现的字"_qs);
        // Every tooltip has the form "name：explanation", so the full-width colon must appear in
        // each, including those of tabs not spelled out above.
        for (int i = 0; i < tabs->count(); ++i)
            QVERIFY2(tabs->tabToolTip(i).contains(u'：'), qPrintable(tabs->tabText(i)));
    }

    // One size control for every view; the status line counts what no font can show.
    void fontSizeAndStatusLine() {
        // The first and the last view stand for all six here.
        c->spnFontSize->setValue(30);
        for (CharacterTableView* view : {c->txtUnicodes1.data(), c->txtUnicodesEither1Or2.data()})
            QCOMPARE(view->font().pointSize(), 30);
        const QString extI = QString::fromUcs4(U"\U0002EBF0");
        // U+2EBF0 stands twice in A.txt and not at all in B.txt, and the status line reports 2.
        // Only the start of the text is checked, so more may follow the count.
        compare(file(QStringLiteral("A.txt"), u"一"_qs + extI + extI),
                file(QStringLiteral("B.txt"), u"一"_qs));
        QVERIFY2(c->lblStatus->text().startsWith(u"2 个字没有已安装的字体可显示"_qs),
                 qPrintable(c->lblStatus->text()));
        // Emitting the signal directly checks the link from view to status line without moving a
        // real pointer. The description replaces the count.
        Q_EMIT c->txtUnicodes1->characterHovered(u"U+2EBF0 CJK 扩展 I"_qs);
        QCOMPARE(c->lblStatus->text(), u"U+2EBF0 CJK 扩展 I"_qs);
    }

    // Both open buttons share one handler, btnOpenFileClick(), which reads the sender's "tag"
    // property: 0 fills field 1, 1 fills field 2. The paths need not exist, because picking a file
    // only stores its name.
    void openFileFillsTheTaggedField() {
        m_dialogs->setNextOpenFile(QStringLiteral("/data/one.txt"));
        QTest::mouseClick(c->btnOpenFile1, Qt::LeftButton);
        m_dialogs->setNextOpenFile(QStringLiteral("/data/two.txt"));
        QTest::mouseClick(c->btnOpenFile2, Qt::LeftButton);
        QCOMPARE(c->txtFileName1->text(), u"/data/one.txt"_qs);
        QCOMPARE(c->txtFileName2->text(), u"/data/two.txt"_qs);
        QCOMPARE(m_dialogs->openRequests.size(), 2);
        QCOMPARE(m_dialogs->openRequests[0].allowsMultipleSelection, false);
        QCOMPARE(m_dialogs->openRequests[0].allowedFileTypes, QStringList{"txt"});

        // Cancelling must keep the earlier path rather than empty the field.
        m_dialogs->setNextOpenCancel();
        QTest::mouseClick(c->btnOpenFile1, Qt::LeftButton);
        QCOMPARE(c->txtFileName1->text(), u"/data/one.txt"_qs);
        // A sender with another tag drops the pick.
        QObject stranger;
        stranger.setProperty("tag", 2);
        m_dialogs->setNextOpenFile(QStringLiteral("/data/three.txt"));
        // No button carries tag 2, so the handler is called directly with a made-up sender.
        c->btnOpenFileClick(&stranger);
        QCOMPARE(c->txtFileName1->text(), u"/data/one.txt"_qs);
        QCOMPARE(c->txtFileName2->text(), u"/data/two.txt"_qs);
        QVERIFY(m_dialogs->alerts.isEmpty());
    }

    void singleFileTool_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("proposed");  // the name the save panel offers
        const QString toCodes = u"Unicode码表提取完成，点击“确定”保存码表文件"_qs;
        const QString toChars = u"字表提取完成，点击“确定”保存字表文件"_qs;
        const QString dedupe = u"字表去重完成，点击“确定”保存字表文件"_qs;
        // One code per character, joined by CRLF with none at the end. The line break in the input
        // gives no code, and the surrogate pair gives one code, 20000, not two.
        QTest::newRow("to codes") << "btnCharacter2Unicode" << u"一\r\n𠀀"_qs.toUtf8()
                                  << QByteArray("4E00\r\n20000") << toCodes << u"表_编码.txt"_qs;
        // These bytes are not valid UTF-8. Read as GB18030, the two-byte sequence gives 4E2D and
        // the four-byte one 20000.
        QTest::newRow("to codes from GB18030")
            << "btnCharacter2Unicode" << QByteArray("\xD6\xD0\x95\x32\x82\x36")
            << QByteArray("4E2D\r\n20000") << toCodes << u"表_编码.txt"_qs;
        // An empty table is not an error: the notice appears and an empty file is saved.
        QTest::newRow("to codes, empty file") << "btnCharacter2Unicode" << QByteArray()
                                              << QByteArray() << toCodes << u"表_编码.txt"_qs;
        // The "U+" prefix is optional, and the final line end does not count as an unreadable
        // line.
        QTest::newRow("to characters")
            << "btnUnicode2Character" << QByteArray("4E00\r\nU+20000\r\n") << u"一𠀀"_qs.toUtf8()
            << toChars << u"表_字符.txt"_qs;
        // Five characters come in; the first 二, 一 and 𠀀 stay in their order of appearance, and two
        // repeats go. The notice gives both the kept count, 3, and the removed count, 2.
        QTest::newRow("remove repeats")
            << "btnFontTableRemoveRepeater" << u"二一二𠀀𠀀"_qs.toUtf8() << u"二一𠀀"_qs.toUtf8()
            << dedupe + u"\n共 3 字，去除重复 2 字"_qs << u"表_去重.txt"_qs;
        // A code table with LF line ends reads line by line, not as one damaged entry.
        QTest::newRow("to characters, LF line ends")
            << "btnUnicode2Character" << QByteArray("4E00\n4E01\n20000\n") << u"一丁𠀀"_qs.toUtf8()
            << toChars << u"表_字符.txt"_qs;
        // Only what reads is written: no U+FFFD passes for a character of the table.
        QTest::newRow("to characters, unreadable lines left out and named")
            << "btnUnicode2Character" << QByteArray("4E00\n??\r\n4E01\nxyz\n\n4E02 zz")
            << u"一丁丂"_qs.toUtf8() << toChars + u"\n3 行无法识别，已略去：第 2、4、6 行"_qs
            << u"表_字符.txt"_qs;
        QTest::newRow("to characters, a real U+FFFD code is kept")
            << "btnUnicode2Character" << QByteArray("FFFD\nD800\n4E00") << u"\uFFFD一"_qs.toUtf8()
            << toChars + u"\n1 行无法识别，已略去：第 2 行"_qs << u"表_字符.txt"_qs;
        // All 12 lines fail, but the notice names ten and ends with "等". The result is empty and
        // is still offered for saving.
        QTest::newRow("to characters, only the first ten lines named")
            << "btnUnicode2Character" << QByteArray("?\n").repeated(12) << QByteArray()
            << toChars + u"\n12 行无法识别，已略去：第 1、2、3、4、5、6、7、8、9、10 行等"_qs
            << u"表_字符.txt"_qs;
    }
    // One click runs the whole chain: open panel, reading, notice, save panel, writing, final
    // alert. Both panel answers must therefore be queued before it.
    void singleFileTool() {
        QFETCH(QString, button);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, output);
        QFETCH(QString, notice);
        QFETCH(QString, proposed);
        const QString in = path(QStringLiteral("表.txt"));
        const QString out = path(QStringLiteral("out.txt"));
        QVERIFY(writeFile(in, input));
        m_dialogs->setNextOpenFile(in);
        m_dialogs->setNextSaveFile(out);
        QTest::mouseClick(c->window()->findChild<QPushButton*>(button), Qt::LeftButton);
        // Exactly two alerts, in this order: the notice before the save panel and the confirmation
        // with the chosen path after writing.
        QCOMPARE(alertTexts(), QStringList({u"提示|"_qs + notice, u"保存完成|"_qs + out}));
        QCOMPARE(readFile(out), output);
        // The tool must leave its input file as it was, byte for byte.
        QCOMPARE(readFile(in), input);
        QCOMPARE(m_dialogs->saveRequests.size(), 1);
        const SavePanelOptions& save = m_dialogs->saveRequests[0];
        // A whole path in the input's folder, named after the input and the tool.
        QCOMPARE(save.nameFieldStringValue, path(proposed));
        QCOMPARE(save.allowedFileTypes, QStringList{"txt"});
        QCOMPARE(save.allowsOtherFileTypes, false);
        QCOMPARE(save.extensionHidden, false);
    }

    // A read failure ends the chain at once: one warning, no notice and no save panel. The alert
    // repeats its message as title, and the reason ends with the full path.
    void singleFileToolReadFailure() {
        const QString missing = path(QStringLiteral("missing.txt"));
        m_dialogs->setNextOpenFile(missing);
        QTest::mouseClick(c->btnCharacter2Unicode, Qt::LeftButton);
        QCOMPARE(m_dialogs->alerts.size(), 1);
        const Alert& a = m_dialogs->alerts[0];
        QCOMPARE(a.message, u"读取失败"_qs);
        QCOMPARE(a.title, u"读取失败"_qs);
        QCOMPARE(a.icon, AlertIcon::Warning);
        QCOMPARE(a.information, u"文件读取失败，原因：没有这个文件或文件夹："_qs + missing);
        QVERIFY(m_dialogs->saveRequests.isEmpty());
    }

    // Cancelling the open panel is silent. Cancelling the save panel comes after the notice, so
    // that one alert stays, but nothing is written and no second alert follows.
    void singleFileToolCancelled() {
        const QString in = file(QStringLiteral("in.txt"), u"一"_qs);
        m_dialogs->setNextOpenCancel();
        QTest::mouseClick(c->btnUnicode2Character, Qt::LeftButton);
        QVERIFY(m_dialogs->alerts.isEmpty());

        m_dialogs->setNextOpenFile(in);
        m_dialogs->setNextSaveCancel();
        QTest::mouseClick(c->btnFontTableRemoveRepeater, Qt::LeftButton);
        QCOMPARE(
            alertTexts(),
            QStringList{u"提示|字表去重完成，点击“确定”保存字表文件\n共 1 字，去除重复 0 字"_qs});
        // The notice carries the application's name as title, unlike the failure alerts, whose
        // title repeats the message.
        QCOMPARE(m_dialogs->alerts[0].title, u"Scribora"_qs);
        QCOMPARE(m_dialogs->alerts[0].icon, AlertIcon::Information);
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"in.txt"});
    }

    void singleFileToolSaveFailure() {
        const QString in = file(QStringLiteral("in.txt"), u"一"_qs);
        m_dialogs->setNextOpenFile(in);
        // A folder cannot be written as a file, so the failure arises at the last step, after the
        // notice. That makes the warning the second alert.
        m_dialogs->setNextSaveFile(m_dir->path());  // a folder
        QTest::mouseClick(c->btnCharacter2Unicode, Qt::LeftButton);
        QCOMPARE(m_dialogs->alerts.size(), 2);
        QCOMPARE(m_dialogs->alerts[1].message, u"保存失败"_qs);
        QCOMPARE(m_dialogs->alerts[1].icon, AlertIcon::Warning);
        QVERIFY2(m_dialogs->alerts[1].information.startsWith(u"文件保存失败，原因：目标是文件夹"),
                 qPrintable(m_dialogs->alerts[1].information));
    }

    // The three tools share the window with the comparison but must not touch its labels, views,
    // stored results or file name fields.
    void singleFileToolsLeaveComparisonAlone() {
        const QString a = file(QStringLiteral("A.txt"), u"一二"_qs);
        const QString b = file(QStringLiteral("B.txt"), u"二三"_qs);
        compare(a, b);
        const QStringList labelsBefore = labels();
        const QStringList viewsBefore = views();
        // A copy by value, so the later check compares contents and would notice a change made in
        // place.
        const auto only1 = c->unicodesOnly1;
        for (QPushButton* button : {c->btnCharacter2Unicode.data(), c->btnUnicode2Character.data(),
                                    c->btnFontTableRemoveRepeater.data()}) {
            // B.txt serves all three tools, even the one that expects codes: only the state of the
            // comparison matters here, not what the tools write.
            m_dialogs->setNextOpenFile(b);
            m_dialogs->setNextSaveFile(path(QStringLiteral("out.txt")));
            QTest::mouseClick(button, Qt::LeftButton);
        }
        QCOMPARE(labels(), labelsBefore);
        QCOMPARE(views(), viewsBefore);
        QCOMPARE(c->unicodesOnly1, only1);
        QCOMPARE(c->txtFileName1->text(), a);
        QCOMPARE(c->txtFileName2->text(), b);
    }

    // The labels of tables 1 and 2 count every character with repeats, while the four result tabs
    // count distinct ones. Line ends never count, but spaces do: "fail: 甲" makes 7. A null text2
    // means that both fields get file 1's path, so a row for an empty file 2 would need an empty
    // string that is not null.
    void compareTables_data() {
        QTest::addColumn<QString>("text1");
        QTest::addColumn<QString>("text2");  // null: the same file as file 1
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("sets");  // only1, only2, both as sorted characters
        // 一二二𠀀 has 4 characters, of which 3 are distinct. 𠀀 counts once although it takes two
        // UTF-16 units.
        QTest::newRow("same file on both sides")
            << u"一二二𠀀"_qs << QString()
            << QStringList{"1: 4", "2: 4", "1 - 2: 0", "2 - 1: 0", "1 & 2: 3", "1 ^ 2: 3"}
            << QStringList{"", "", sortedChars(u"一二𠀀"_qs)};
        // 甲甲甲乙 counts 4 in tab 1, but 甲 enters "1 - 2" once. With 丙 on the other side and 乙
        // shared, the union is 1 + 1 + 1 = 3.
        QTest::newRow("repeats count in 1: only")
            << u"甲甲甲乙\r\n"_qs << u"乙丙丙"_qs
            << QStringList{"1: 4", "2: 3", "1 - 2: 1", "2 - 1: 1", "1 & 2: 1", "1 ^ 2: 3"}
            << QStringList{u"甲"_qs, u"丙"_qs, u"乙"_qs};
        QTest::newRow("nothing in common")
            << u"ab"_qs << u"𠀀𠀁"_qs
            << QStringList{"1: 2", "2: 2", "1 - 2: 2", "2 - 1: 2", "1 & 2: 0", "1 ^ 2: 4"}
            << QStringList{u"ab"_qs, sortedChars(u"𠀀𠀁"_qs), QString()};
        // With nothing in table 1, both distinct characters of table 2 land in "2 - 1", and the
        // union equals that set.
        QTest::newRow("empty file 1")
            << QString() << u"一一二"_qs
            << QStringList{"1: 0", "2: 3", "1 - 2: 0", "2 - 1: 2", "1 & 2: 0", "1 ^ 2: 2"}
            << QStringList{QString(), sortedChars(u"一二"_qs), QString()};
        // Only the reader fails; a table's own text never reads as a failure.
        QTest::newRow("a table that begins with fail: ")
            << u"fail: 甲"_qs << u"甲"_qs
            << QStringList{"1: 7", "2: 1", "1 - 2: 6", "2 - 1: 0", "1 & 2: 1", "1 ^ 2: 7"}
            << QStringList{sortedChars(u"fail: "_qs), QString(), u"甲"_qs};
    }
    void compareTables() {
        QFETCH(QString, text1);
        QFETCH(QString, text2);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, sets);
        const QString p1 = file(QStringLiteral("A.txt"), text1);
        const QString p2 = text2.isNull() ? p1 : file(QStringLiteral("B.txt"), text2);
        compare(p1, p2);
        QVERIFY(m_dialogs->alerts.isEmpty());
        // The fetched column hides the method of the same name, hence this->.
        QCOMPARE(this->labels(), labels);
        const QStringList v = views();
        // The view of table 1 keeps order and repeats and leaves out only the line ends.
        QCOMPARE(v[0], QString(text1).remove(u'\r').remove(u'\n'));
        QCOMPARE(sortedChars(v[2]), sets[0]);
        QCOMPARE(sortedChars(v[3]), sets[1]);
        QCOMPARE(sortedChars(v[4]), sets[2]);
        // The union is put together from the three disjoint parts in this order, and the saved "^"
        // file follows the same order.
        QCOMPARE(v[5], v[2] + v[3] + v[4]);
        // mid(3) skips "1: ", so "1: 4" gives 4. The stored table counts characters, not UTF-16
        // units.
        QCOMPARE(c->unicodes1->size(), labels[0].mid(3).toInt());
        QCOMPARE(c->unicodesEither1Or2,
                 std::optional(*c->unicodesOnly1 + *c->unicodesOnly2 + *c->unicodesBoth1And2));
    }

    void compareNeedsBothFields_data() {
        QTest::addColumn<QString>("field1");
        QTest::addColumn<QString>("field2");
        QTest::newRow("field 1 empty") << QString() << "/x/B.txt";
        QTest::newRow("field 2 empty") << "/x/A.txt" << QString();
        QTest::newRow("both empty") << QString() << QString();
    }
    // The check for empty fields comes before any reading: the other path does not exist either,
    // yet the alert speaks of missing input and not of a read failure.
    void compareNeedsBothFields() {
        QFETCH(QString, field1);
        QFETCH(QString, field2);
        const QStringList labelsBefore = labels();
        compare(field1, field2);
        QCOMPARE(alertTexts(), QStringList{u"无法比较|比较文件不全"_qs});
        QCOMPARE(labels(), labelsBefore);
        QVERIFY(!c->unicodes1 && !c->unicodesEither1Or2);
    }

    // Spaces are not trimmed, so "   " passes the check for empty fields and is looked up as a
    // file name. Reading stops at the first failure, which is why two bad fields give one alert.
    void blankFieldIsAPath() {
        compare(QStringLiteral("   "), QStringLiteral("   "));
        QCOMPARE(m_dialogs->alerts.size(), 1);
        QVERIFY(m_dialogs->alerts[0].information.startsWith(u"文件读取失败，原因：没有这个文件"));
    }

    // A comparison that fails leaves no results: saving then has nothing to write under the
    // new names.
    void failedComparisonClearsResults_data() {
        QTest::addColumn<bool>("file1Missing");
        QTest::newRow("file 2 missing") << false;
        QTest::newRow("file 1 missing") << true;
    }
    // The first comparison must succeed, or the empty results at the end would prove nothing. The
    // two rows put the missing file on either side, because a file 1 that was read must not
    // survive the failure of file 2.
    void failedComparisonClearsResults() {
        QFETCH(bool, file1Missing);
        const QString a = file(QStringLiteral("t1.txt"), u"一二"_qs);
        const QString b = file(QStringLiteral("t2.txt"), u"二三四"_qs);
        compare(a, b);
        QVERIFY(c->unicodesEither1Or2);
        const QString missing = path(QStringLiteral("nothere.txt"));
        compare(file1Missing ? missing : a, file1Missing ? b : missing);
        QCOMPARE(m_dialogs->alerts.size(), 1);
        QCOMPARE(m_dialogs->alerts[0].information,
                 u"文件读取失败，原因：没有这个文件或文件夹："_qs + missing);
        QVERIFY(!c->unicodes1 && !c->unicodes2 && !c->unicodesOnly1 && !c->unicodesOnly2 &&
                !c->unicodesBoth1And2 && !c->unicodesEither1Or2);
        // The labels lose their counts entirely: "1" means no result, whereas "1: 0" would mean an
        // empty table.
        QCOMPARE(labels(), QStringList({"1", "2", "1 - 2", "2 - 1", "1 & 2", "1 ^ 2"}));
        QCOMPARE(views(), QStringList(6, QString()));

        // Saving must now refuse. The alert is the second in the record, after the read failure,
        // and the folder still holds only the two inputs.
        QTest::mouseClick(c->btnSave, Qt::LeftButton);
        QCOMPARE(m_dialogs->alerts.size(), 2);
        QCOMPARE(alertTexts().last(), u"无法保存|比较结果不全"_qs);
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList({"t1.txt", "t2.txt"}));
    }

    // The same failure in a window that has not compared before: the results stay unset and the
    // first label stays without a count.
    void unreadableFile1ChangesNothing() {
        const QString b = file(QStringLiteral("B.txt"), u"二"_qs);
        compare(path(QStringLiteral("nope.txt")), b);
        QCOMPARE(m_dialogs->alerts.size(), 1);
        QVERIFY(!c->unicodes1 && !c->unicodes2);
        QCOMPARE(labels()[0], u"1"_qs);
    }

    // Filled fields are not enough to save: the button depends on stored results, and there are
    // none before a comparison.
    void saveBeforeComparing() {
        c->txtFileName1->setText(path(QStringLiteral("A.txt")));
        c->txtFileName2->setText(path(QStringLiteral("B.txt")));
        QTest::mouseClick(c->btnSave, Qt::LeftButton);
        QCOMPARE(alertTexts(), QStringList{u"无法保存|比较结果不全"_qs});
        QVERIFY(QDir(m_dir->path()).entryList(QDir::Files).isEmpty());
    }

    // The inputs lie in different folders to show that all four results go next to file 1 and that
    // the folder of file 2 gets nothing. The file names join the two base names with the operator
    // of the tab.
    void saveWritesFourFilesBesideFile1() {
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("one")));
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("two")));
        const QString a = file(QStringLiteral("one/A.txt"), u"甲乙乙"_qs);
        const QString b = file(QStringLiteral("two/B.txt"), u"乙丙"_qs);
        compare(a, b);
        QTest::mouseClick(c->btnSave, Qt::LeftButton);
        const QString one = path(QStringLiteral("one/"));
        QCOMPARE(alertTexts(),
                 QStringList{u"保存完成|比较结果保存完成：\n"_qs + one + "A - B.txt\n" + one +
                             "B - A.txt\n" + one + "A & B.txt\n" + one + "A ^ B.txt"});
        QCOMPARE(QDir(path(QStringLiteral("one"))).entryList(QDir::Files, QDir::Name),
                 QStringList({"A & B.txt", "A - B.txt", "A ^ B.txt", "A.txt", "B - A.txt"}));
        QCOMPARE(readFile(path(QStringLiteral("one/A - B.txt"))), u"甲"_qs.toUtf8());
        QCOMPARE(readFile(path(QStringLiteral("one/B - A.txt"))), u"丙"_qs.toUtf8());
        QCOMPARE(readFile(path(QStringLiteral("one/A & B.txt"))), u"乙"_qs.toUtf8());
        // The characters come in the order only 1, only 2, both: 甲, then 丙, then 乙. This is the
        // order the union view shows.
        QCOMPARE(readFile(path(QStringLiteral("one/A ^ B.txt"))), u"甲丙乙"_qs.toUtf8());
        QCOMPARE(QDir(path(QStringLiteral("two"))).entryList(QDir::Files), QStringList{"B.txt"});
    }

    // Here "1 - 2" and "2 - 1" share the name "A - A.txt". Both are empty, so nothing is lost and
    // the save reports success, in contrast to saveTwoTablesOfTheSameName().
    void saveSameFileOnBothSides() {
        const QString a = file(QStringLiteral("A.txt"), u"一二"_qs);
        compare(a, a);
        QTest::mouseClick(c->btnSave, Qt::LeftButton);
        QCOMPARE(m_dialogs->alerts.size(), 1);
        QVERIFY(m_dialogs->alerts[0].information.startsWith(u"比较结果保存完成"_qs));
        QCOMPARE(readFile(path(QStringLiteral("A - A.txt"))), QByteArray());
        QCOMPARE(readFile(path(QStringLiteral("A & A.txt"))), u"一二"_qs.toUtf8());
        QCOMPARE(readFile(path(QStringLiteral("A ^ A.txt"))), u"一二"_qs.toUtf8());
    }

    // Two versions of one table, in two folders: "2 - 1" must not silently replace "1 - 2".
    void saveTwoTablesOfTheSameName() {
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("v1")));
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("v2")));
        const QString a = file(QStringLiteral("v1/GB.txt"), u"甲乙"_qs);
        const QString b = file(QStringLiteral("v2/GB.txt"), u"乙丙"_qs);
        compare(a, b);
        QTest::mouseClick(c->btnSave, Qt::LeftButton);
        QCOMPARE(m_dialogs->alerts.size(), 1);
        QCOMPARE(m_dialogs->alerts.constFirst().message, u"保存失败"_qs);
        QVERIFY(m_dialogs->alerts.constFirst().information.startsWith(u"两个文件同名"_qs));
        // Both differences would be called "GB - GB.txt". The file holds 甲, the content of "1 -
        // 2", and not 丙. The two results whose names do not clash are still written, although the
        // alert reports a failure.
        QCOMPARE(readFile(path(QStringLiteral("v1/GB - GB.txt"))), u"甲"_qs.toUtf8());
        QCOMPARE(readFile(path(QStringLiteral("v1/GB & GB.txt"))), u"乙"_qs.toUtf8());
        QCOMPARE(readFile(path(QStringLiteral("v1/GB ^ GB.txt"))), u"甲丙乙"_qs.toUtf8());
    }

    // Edited fields name no file the results came from: saving keeps the compared names.
    void saveUsesTheComparedNames() {
        const QString a = file(QStringLiteral("A.txt"), u"一"_qs);
        const QString b = file(QStringLiteral("B.txt"), u"二"_qs);
        compare(a, b);
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("later")));
        // Changed after the comparison, so the names and the target folder must come from what
        // compare() read, not from the current fields.
        c->txtFileName1->setText(path(QStringLiteral("later/X.txt")));
        c->txtFileName2->setText(QStringLiteral("/somewhere/Y.txt"));
        QTest::mouseClick(c->btnSave, Qt::LeftButton);
        QCOMPARE(m_dialogs->alerts.size(), 1);
        QCOMPARE(m_dialogs->alerts[0].message, u"保存完成"_qs);
        QVERIFY(m_dialogs->alerts[0].information.contains(path(QStringLiteral("A - B.txt"))));
        QCOMPARE(readFile(path(QStringLiteral("A - B.txt"))), u"一"_qs.toUtf8());
        QCOMPARE(readFile(path(QStringLiteral("B - A.txt"))), u"二"_qs.toUtf8());
        QCOMPARE(readFile(path(QStringLiteral("A ^ B.txt"))), u"一二"_qs.toUtf8());
        // No result may land in the folder that the edited field points to.
        QVERIFY(QDir(path(QStringLiteral("later"))).isEmpty());
    }

    // Saving again would replace the results of an earlier comparison: the user is asked
    // first, with the files named; "no" keeps them as they were.
    void saveAsksBeforeReplacing_data() {
        QTest::addColumn<bool>("replace");
        QTest::newRow("no keeps the earlier results") << false;
        QTest::newRow("yes replaces them") << true;
    }
    // Saves twice under the same names with a changed table 1. At first 一二 against 二 gives "1 - 2"
    // = 一; after the rewrite 三二 gives 三, so the content of the file shows which save it came from.
    void saveAsksBeforeReplacing() {
        QFETCH(bool, replace);
        const QString a = file(QStringLiteral("A.txt"), u"一二"_qs);
        const QString b = file(QStringLiteral("B.txt"), u"二"_qs);
        compare(a, b);
        QTest::mouseClick(c->btnSave, Qt::LeftButton);
        QVERIFY(m_dialogs->confirms.isEmpty());  // nothing there to replace yet
        QCOMPARE(readFile(path(QStringLiteral("A - B.txt"))), u"一"_qs.toUtf8());
        // Cleared so that the count at the end covers the second save only.
        m_dialogs->alerts.clear();

        file(QStringLiteral("A.txt"), u"三二"_qs);
        compare(a, b);
        // Queued before the click, since the question is asked and answered while the click is
        // handled.
        m_dialogs->confirmAnswers.enqueue(replace);
        QTest::mouseClick(c->btnSave, Qt::LeftButton);
        QCOMPARE(m_dialogs->confirms.size(), 1);
        const Alert& question = m_dialogs->confirms[0];
        QCOMPARE(question.message, u"替换已有的比较结果？"_qs);
        QCOMPARE(question.title, u"替换已有的比较结果？"_qs);
        QCOMPARE(question.icon, AlertIcon::Question);
        // All four files exist by now, so the question must name each of them with its full path.
        for (const char* name : {"A - B.txt", "B - A.txt", "A & B.txt", "A ^ B.txt"})
            QVERIFY2(question.information.contains(path(QString::fromUtf8(name))), name);
        QCOMPARE(readFile(path(QStringLiteral("A - B.txt"))),
                 (replace ? u"三"_qs : u"一"_qs).toUtf8());
        QCOMPARE(readFile(path(QStringLiteral("A ^ B.txt"))),
                 (replace ? u"三二"_qs : u"一二"_qs).toUtf8());
        // Declining ends quietly, with no alert at all; accepting gives the usual report of a
        // finished save.
        QCOMPARE(alertTexts().size(), replace ? 1 : 0);
    }

    // Any one file in the way is asked about, and only that one is named.
    void saveAsksAboutAFileOfTheUsers() {
        const QString a = file(QStringLiteral("A.txt"), u"一"_qs);
        const QString b = file(QStringLiteral("B.txt"), u"二"_qs);
        const QString mine = file(QStringLiteral("A & B.txt"), u"我的笔记"_qs);
        compare(a, b);
        QTest::mouseClick(c->btnSave, Qt::LeftButton);  // no answer counts as "no"
        QCOMPARE(m_dialogs->confirms.size(), 1);
        QVERIFY(m_dialogs->confirms[0].information.contains(mine));
        QVERIFY(!m_dialogs->confirms[0].information.contains(path(QStringLiteral("A - B.txt"))));
        QCOMPARE(readFile(mine), u"我的笔记"_qs.toUtf8());
        // One "no" stops the whole save: the three results with nothing in their way are not
        // written either.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files, QDir::Name),
                 QStringList({"A & B.txt", "A.txt", "B.txt"}));
        QVERIFY(m_dialogs->alerts.isEmpty());
    }

    void saveFailuresStandOneALine() {
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("gone")));
        const QString a = file(QStringLiteral("gone/A.txt"), u"一"_qs);
        const QString b = file(QStringLiteral("B.txt"), u"二"_qs);
        compare(a, b);
        // The results live in memory, so the comparison still stands after its folder is gone, and
        // only the writing fails.
        QVERIFY(QDir(path(QStringLiteral("gone"))).removeRecursively());
        QTest::mouseClick(c->btnSave, Qt::LeftButton);
        QCOMPARE(m_dialogs->alerts.size(), 1);
        QCOMPARE(m_dialogs->alerts[0].message, u"保存失败"_qs);
        const QStringList lines = m_dialogs->alerts[0].information.split(u'\n');
        // One line for each of the four results: a failed file does not stop the attempts for the
        // rest, and each line states its own reason.
        QCOMPARE(lines.size(), 4);
        for (const QString& line : lines)
            QVERIFY2(line.startsWith(u"所在文件夹不存在："), qPrintable(line));
    }

    void largeTablesStayUsable() {
        // Two overlapping tables of 20,000 characters, half of them from Extension B.
        QString t1, t2;
        // Table 2 is table 1 shifted by 5000 in both ranges. Each table has 10000 + 10000
        // characters, and they share 5000 + 5000. That leaves 10000 on either side, and the union
        // is 10000 + 10000 + 10000 = 30000.
        for (char32_t i = 0; i < 10000; ++i) {
            const char32_t bmp = 0x4E00 + i, ext = 0x20000 + i;
            // The first range fits in a single UTF-16 unit, so a QChar is enough; the second needs
            // a surrogate pair, which fromUcs4() produces.
            t1.append(QChar(char16_t(bmp)));
            t1.append(QString::fromUcs4(&ext, 1));
            const char32_t bmp2 = 0x4E00 + 5000 + i, ext2 = 0x20000 + 5000 + i;
            t2.append(QChar(char16_t(bmp2)));
            t2.append(QString::fromUcs4(&ext2, 1));
        }
        compare(file(QStringLiteral("A.txt"), t1), file(QStringLiteral("B.txt"), t2));
        QCOMPARE(labels(), QStringList({"1: 20000", "2: 20000", "1 - 2: 10000", "2 - 1: 10000",
                                        "1 & 2: 10000", "1 ^ 2: 30000"}));
        auto* tabs = c->window()->findChild<QTabWidget*>();
        QVERIFY(tabs);
        for (int i = 0; i < tabs->count(); ++i) {
            // A tab page is shown only while it is current, so each one is selected before its
            // view is checked.
            tabs->setCurrentIndex(i);
            auto* view = tabs->widget(i)->findChild<QPlainTextEdit*>();
            QTRY_VERIFY(view->isVisible());
            QScrollBar* bar = view->verticalScrollBar();
            // The scroll range may be set only once the layout is done, so the test waits for it.
            // A maximum of 0 would mean that the text fits without scrolling, and the jump to the
            // end would then test nothing.
            QTRY_VERIFY(bar->maximum() > 0);
            bar->setValue(bar->maximum());
            QCOMPARE(bar->value(), bar->maximum());
        }
    }
};

SCRIBORA_GUI_TEST_MAIN(TestTextManagerWindow)
#include "tst_textmanagerwindow.moc"
