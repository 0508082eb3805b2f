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
        static const QRegularExpression mnemonic(QStringLiteral("\\(&.\\)$"));
        return text.remove(mnemonic).remove(u'&');
    }

    // The texts of the buttons of the first modal dialog of type T that shows; it is then
    // dismissed.
    template <class T>
    static void readButtonsOfNext(QStringList& texts) {
        auto* poll = new QTimer(qApp);
        connect(poll, &QTimer::timeout, qApp, [poll, &texts] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<T*>(w);
                if (!dialog || !dialog->isVisible()) continue;
                for (QAbstractButton* b : dialog->template findChildren<QAbstractButton*>())
                    if (qobject_cast<QDialogButtonBox*>(b->parentWidget()))
                        texts << shownText(b->text());
                poll->stop();
                poll->deleteLater();
                dialog->reject();
                return;
            }
        });
        poll->start(5);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(installChineseTranslations()); }

    void alertButtonReadsOk() {
        QStringList texts;
        readButtonsOfNext<QMessageBox>(texts);
        Dialogs::alert(QStringLiteral("提示"), QStringLiteral("保存完成"));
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
        QCOMPARE(result.response, int(ModalResponseCancel));
        texts.sort();
        QStringList expected{accept, u"取消"_qs};
        expected.sort();
        QCOMPARE(texts, expected);
    }
};

QTEST_MAIN(TestChineseDialogs)
#include "tst_chinesedialogs.moc"
