// The tools window comparing two tables of 100,000 characters: from the click on Compare to
// all six tabs filled and laid out, and then the window still answering (tab switches and
// scrolling). Run on the offscreen platform. Goal: the comparison within 1 s.
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "AppWidgets.h"
#include "BenchTables.h"
#include "Dialogs.h"
#include "TextManagerWindowController.h"

class BenchTextManagerWindow : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    ScriptedDialogs m_dialogs;
    QPointer<TextManagerWindowController> c;
    QTabWidget* tabs = nullptr;

    void writeTable(const QString& name, int which) {
        QFile f(m_dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(BenchTables::table(which).toUtf8()) < 0)
            qFatal("cannot write the table");
    }
    // Every tab shown once and painted, so that its text is laid out.
    void showEveryTab() {
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            tabs->currentWidget()->findChild<QPlainTextEdit*>()->viewport()->repaint();
        }
    }

private Q_SLOTS:
    void initTestCase() {
        writeTable(QStringLiteral("A.txt"), 1);
        writeTable(QStringLiteral("B.txt"), 2);
        c = new TextManagerWindowController();
        c->showWindow(nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(c->window()));
        tabs = c->window()->findChild<QTabWidget*>();
        c->txtFileName1->setText(m_dir.filePath(QStringLiteral("A.txt")));
        c->txtFileName2->setText(m_dir.filePath(QStringLiteral("B.txt")));
    }
    void cleanupTestCase() {
        if (c) c->close();
    }

    // Reading both files, converting, comparing and setting the six tabs.
    void compareClick() {
        QBENCHMARK {
            QTest::mouseClick(c->btnCompare, Qt::LeftButton);
        }
        QVERIFY(m_dialogs.alerts.isEmpty());
        QCOMPARE(TextManagerWindowController::tabLabel(c->tabUnicodes1), u"1: 100000"_qs);
    }

    // The same, until every tab has been shown and painted.
    void compareUntilEveryTabPainted() {
        QBENCHMARK {
            QTest::mouseClick(c->btnCompare, Qt::LeftButton);
            showEveryTab();
        }
    }

    // Afterwards: one round of switching through the tabs, and scrolling one view end to end.
    void stayUsable() {
        QPlainTextEdit* view = c->txtUnicodesEither1Or2;
        tabs->setCurrentWidget(c->tabUnicodesEither1Or2);
        QScrollBar* bar = view->verticalScrollBar();
        QBENCHMARK {
            showEveryTab();
            tabs->setCurrentWidget(c->tabUnicodesEither1Or2);
            for (int step = 0; step < 20; ++step) {
                bar->setValue(bar->maximum() * step / 19);
                view->viewport()->repaint();
            }
        }
        QVERIFY(bar->maximum() > 0);
    }
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerAppWidgets();
    BenchTextManagerWindow bench;
    return QTest::qExec(&bench, argc, argv);
}
#include "bench_textmanagerwindow.moc"
