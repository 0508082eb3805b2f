/*
 * Opens real Qt dialogs through Dialogs and checks their titles, icons, file filters and Chinese
 * button texts. Such a call blocks until its dialog closes, so a test first starts a polling
 * timer, which fires inside the dialog's own event loop, copies what it needs and rejects the
 * dialog. The translations are installed once before all tests. Where a test also makes a
 * ScriptedDialogs, it does so after the real dialog, because that object takes over as the
 * backend.
 */
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

#include "Dialogs.h"
#include "Translations.h"

// The real Qt dialogs behind the dialogs seam speak Chinese, as the app's own texts that name
// their buttons ("点击“确定”保存") expect.
class TestChineseDialogs : public QObject {
    Q_OBJECT

    // A button's text as read, without its shortcut mark: "打开(&O)" reads "打开".
    static QString shownText(QString text) {
        // Takes off a mark in brackets at the end, as in "(&O)". The second remove drops a bare &
        // within the text, so "&OK" reads "OK".
        static const QRegularExpression mnemonic(QStringLiteral("\\(&.\\)$"));
        return text.remove(mnemonic).remove(u'&');
    }

    // The texts of the buttons of the first modal dialog of type T that shows; it is then
    // dismissed.
    template <class T>
    static void readButtonsOfNext(QStringList& texts) {
        // Must be started before the call that opens the dialog, since that call does not return
        // until the dialog is closed. The list is held by reference and has to outlive the timer.
        auto* poll = new QTimer(qApp);
        connect(poll, &QTimer::timeout, qApp, [poll, &texts] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<T*>(w);
                if (!dialog || !dialog->isVisible()) continue;
                // Only buttons that sit directly in a button box count, which leaves out others
                // such as the tool buttons of a file dialog. The word template is needed because
                // the dialog's type depends on T.
                for (QAbstractButton* b : dialog->template findChildren<QAbstractButton*>())
                    if (qobject_cast<QDialogButtonBox*>(b->parentWidget()))
                        texts << shownText(b->text());
                // Stopped before the dialog is closed, so the timer cannot catch a later one. It
                // is deleted later because it is still sending the signal that runs this lambda.
                poll->stop();
                poll->deleteLater();
                // Ends the dialog's event loop, and the blocked call returns as if the user had
                // cancelled.
                dialog->reject();
                return;
            }
        });
        poll->start(5);
    }

    // The title and icon of the next message box that shows; it is then dismissed.
    struct BoxLook {
        QString title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool hasPixmap = false;
    };
    // Works like readButtonsOfNext but fills a BoxLook, which must likewise live until the box has
    // been closed.
    static void readLookOfNextBox(BoxLook& look) {
        auto* poll = new QTimer(qApp);
        connect(poll, &QTimer::timeout, qApp, [poll, &look] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible()) continue;
                // Copied before the reject, as the box may be gone once the blocked call returns.
                look = {box->windowTitle(), box->icon(), !box->iconPixmap().isNull()};
                poll->stop();
                poll->deleteLater();
                box->reject();
                return;
            }
        });
        poll->start(5);
    }

private Q_SLOTS:
    // Has to come before the first dialog, whose standard buttons would otherwise carry Qt's
    // English texts.
    void initTestCase() { QVERIFY(installChineseTranslations()); }

    // Every box has a short title of its own and an icon that fits: notices inform, failures
    // warn. The scripted stand-in records the same title and icon as the real box shows.
    void boxesHaveTitlesAndIcons_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("icon");
        const int information = int(QMessageBox::Information), warning = int(QMessageBox::Warning);
        // A bare 提示 or 错误 does not become the title. Like the long, two-line and blank messages
        // below it gives way to Scribora, while the icon still tells a notice from a failure.
        QTest::newRow("notice") << u"提示"_qs << u"Scribora"_qs << information;
        QTest::newRow("bare error") << u"错误"_qs << u"Scribora"_qs << warning;
        // A short message of one line serves as the title itself, and its wording decides the
        // icon: 失败 warns, 完成 informs.
        QTest::newRow("a failed action") << u"保存失败"_qs << u"保存失败"_qs << warning;
        QTest::newRow("a finished action") << u"上传完成"_qs << u"上传完成"_qs << information;
        QTest::newRow("a long headline") << u"无法连接服务器，请检查网络连接和服务地址后再试一次"_qs
                                         << u"Scribora"_qs << warning;
        QTest::newRow("two lines") << u"读取失败\n第二行"_qs << u"Scribora"_qs << warning;
        // A message that says nothing counts as a failure, not as a notice.
        QTest::newRow("blank") << u" "_qs << u"Scribora"_qs << warning;
    }
    void boxesHaveTitlesAndIcons() {
        QFETCH(QString, message);
        QFETCH(QString, title);
        QFETCH(int, icon);
        BoxLook look;
        // Starts the reader first; the alert below blocks until the reader has noted the look and
        // closed the box.
        readLookOfNextBox(look);
        Dialogs::alert(message, QStringLiteral("详情"));
        QCOMPARE(look.title, title);
        QCOMPARE(int(look.icon), icon);

        // Takes over as the backend, so the same alert is now recorded and not shown. The next row
        // needs the real dialogs back once this object goes out of scope.
        ScriptedDialogs scripted;
        Dialogs::alert(message, QStringLiteral("详情"));
        QCOMPARE(scripted.alerts.size(), 1);
        QCOMPARE(scripted.alerts[0].title, title);
        QCOMPARE(scripted.alerts[0].icon, icon == int(QMessageBox::Information)
                                              ? AlertIcon::Information
                                              : AlertIcon::Warning);
    }

    // The about box informs: no warning sign over the version and the service address.
    void aboutBoxIsNoWarning() {
        BoxLook look;
        readLookOfNextBox(look);
        Dialogs::about(QStringLiteral("关于 Scribora"), QStringLiteral("版本 1.0"));
        QCOMPARE(look.title, u"关于 Scribora"_qs);
        QVERIFY(look.icon == QMessageBox::Information || look.hasPixmap);

        ScriptedDialogs scripted;
        Dialogs::about(QStringLiteral("关于 Scribora"), QStringLiteral("版本 1.0"));
        QCOMPARE(scripted.alerts.size(), 1);
        QCOMPARE(scripted.alerts[0].title, u"关于 Scribora"_qs);
        QCOMPARE(scripted.alerts[0].icon, AlertIcon::About);
    }

    void questionsHaveTitles() {
        BoxLook look;
        readLookOfNextBox(look);
        // The reader rejects the box, which must count as a no. The question itself becomes the
        // title, not the file name given as detail.
        QVERIFY(!Dialogs::confirm(QStringLiteral("替换已有的比较结果？"), QStringLiteral("a.txt"),
                                  QStringLiteral("替换")));
        QCOMPARE(look.title, u"替换已有的比较结果？"_qs);
        QCOMPARE(look.icon, QMessageBox::Question);
    }

    // A panel's type list names the files for what they are, never a PDF a "文本文件".
    void nameFiltersSayWhatTheFilesAre_data() {
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<QStringList>("filters");
        QTest::newRow("text") << QStringList{"txt"} << QStringList{u"文本文件 (*.txt)"_qs};
        QTest::newRow("pdf") << QStringList{"pdf"} << QStringList{u"PDF 文件 (*.pdf)"_qs};
        // The kind is found whatever the case of the extension, but the pattern keeps the spelling
        // it was given, so TIF stays *.TIF.
        QTest::newRow("images") << QStringList{"png", "jpg", "TIF"}
                                << QStringList{u"图片 (*.png *.jpg *.TIF)"_qs};
        QTest::newRow("json") << QStringList{"json"} << QStringList{u"JSON 文件 (*.json)"_qs};
        // With more than one kind, a filter for all the types comes first and then one for each
        // kind. png and tiff share the image filter although pdf stands between them.
        QTest::newRow("scans of two kinds")
            << QStringList{"png", "pdf", "tiff"}
            << QStringList{u"支持的文件 (*.png *.pdf *.tiff)"_qs, u"图片 (*.png *.tiff)"_qs,
                           u"PDF 文件 (*.pdf)"_qs};
        // An extension of no known kind is named by its own letters in upper case.
        QTest::newRow("unknown kind") << QStringList{"xyz"} << QStringList{u"XYZ 文件 (*.xyz)"_qs};
    }
    void nameFiltersSayWhatTheFilesAre() {
        QFETCH(QStringList, types);
        QFETCH(QStringList, filters);
        QCOMPARE(Dialogs::nameFilters(types), filters);
    }

    // The real panel shows those names.
    void openPanelShowsTheNamedFilter() {
        QStringList shown;
        // The same polling as in readButtonsOfNext, reading the filter list in place of the
        // buttons.
        auto* poll = new QTimer(qApp);
        connect(poll, &QTimer::timeout, qApp, [poll, &shown] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QFileDialog*>(w);
                if (!dialog || !dialog->isVisible()) continue;
                shown = dialog->nameFilters();
                poll->stop();
                poll->deleteLater();
                dialog->reject();
                return;
            }
        });
        poll->start(5);
        // Returns only after the poll has rejected the dialog, so shown is filled by the next
        // line.
        Dialogs::runOpenPanel({false, {"pdf"}});
        QCOMPARE(shown, QStringList{u"PDF 文件 (*.pdf)"_qs});
    }

    void alertButtonReadsOk() {
        QStringList texts;
        readButtonsOfNext<QMessageBox>(texts);
        Dialogs::alert(QStringLiteral("提示"), QStringLiteral("保存完成"));
        // The whole list is compared, so a second button would fail the test as well as a wrong
        // text.
        QCOMPARE(texts, QStringList{u"确定"_qs});
    }

    void filePanelsReadOpenSaveCancel_data() {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("accept");
        QTest::newRow("open panel") << false << u"打开"_qs;
        QTest::newRow("save panel") << true << u"保存"_qs;
    }
    void filePanelsReadOpenSaveCancel() {
        QFETCH(bool, save);
        QFETCH(QString, accept);
        QStringList texts;
        readButtonsOfNext<QFileDialog>(texts);
        const PanelResult result = save ? Dialogs::runSavePanel({{"txt"}, false, {}, false})
                                        : Dialogs::runOpenPanel({false, {"txt"}});
        // The reader closes the panel with reject(), so both kinds of panel have to answer Cancel.
        QCOMPARE(result.response, int(ModalResponseCancel));
        // The order of the buttons in a box depends on the platform's style, so both lists are
        // sorted before they are compared.
        texts.sort();
        QStringList expected{accept, u"取消"_qs};
        expected.sort();
        QCOMPARE(texts, expected);
    }
};

QTEST_MAIN(TestChineseDialogs)
#include "tst_chinesedialogs.moc"
