// scribora-screenshots OUT_DIR FULL_UID RESTRICTED_UID < passwords
//
// Runs the application's real windows against the service that SCRIBORA_SERVICE_URL names and
// saves PNGs of them into OUT_DIR: the login window, the home window of a user who may open
// every tool and of one who may not, the tools window after a comparison and the generator
// showing a template. The two
// passwords come on standard input, one a line, so they never show in a process list.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <functional>

#include "AppDelegate.h"
#include "AppSingleton.h"
#include "AppWidgets.h"
#include "Application.h"
#include "GlyphReviewWindowController.h"
#include "MainInterface.h"
#include "ManuScriptGenWindowController.h"
#include "SampleDetailPanel.h"
#include "TextManagerWindowController.h"
#include "Translations.h"
#include "TxtFileReaderWriter.h"
#include "UiFont.h"
#include "WebView.h"

namespace {

QString g_out;

QWidget* visibleWindow(const QString& objectName) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == objectName && w->isVisible()) return w;
    return nullptr;
}

// Calls step once condition holds, polling through whatever event loop is running.
void when(std::function<bool()> condition, std::function<void()> step) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, qApp, [poll, condition, step] {
        if (!condition()) return;
        poll->stop();
        poll->deleteLater();
        // Let layouts settle and paint once before the picture is taken.
        QTimer::singleShot(300, qApp, step);
    });
    poll->start(20);
}

// From the screen rather than the widget: the web engine paints outside Qt's widget backing.
QPixmap picture(QWidget* window, bool fromScreen) {
    if (!fromScreen) return window->grab();
    return window->screen()->grabWindow(0, window->frameGeometry().x(), window->frameGeometry().y(),
                                        window->frameGeometry().width(),
                                        window->frameGeometry().height());
}

void save(QWidget* window, const QString& name, bool fromScreen = false) {
    const QString path = QDir(g_out).filePath(name + QStringLiteral(".png"));
    if (!picture(window, fromScreen).save(path)) {
        fprintf(stderr, "cannot write %s\n", qPrintable(path));
        ::exit(1);
    }
    printf("%s\n", qPrintable(path));
    fflush(stdout);
}

void login(const QString& uid, const QString& password, bool picture) {
    when([] { return visibleWindow(QStringLiteral("LoginWindow")) != nullptr; },
         [uid, password, picture] {
             QWidget* w = visibleWindow(QStringLiteral("LoginWindow"));
             w->findChild<QLineEdit*>(QStringLiteral("txtUid"))->setText(uid);
             w->findChild<QLineEdit*>(QStringLiteral("txtPwd"))->setText(password);
             if (picture) save(w, QStringLiteral("login"));
             w->findChild<QPushButton*>(QStringLiteral("btnLogin"))->click();
         });
}

// Two small tables: common characters, a few of Extension B, and one of Extension I that no
// font Debian ships can show.
QStringList sampleTables(const QString& folder) {
    const QString table1 = QStringLiteral(
        "永和九年岁在癸丑暮春之初会于会稽山阴之兰亭修禊事也"
        "群贤毕至少长咸集此地有崇山峻岭茂林修竹𠀀𠀁𠀂");
    const QString table2 = QStringLiteral(
                               "天朗气清惠风和畅仰观宇宙之大俯察品类之盛所以游目骋怀"
                               "足以极视听之娱信可乐也𠀁𠀂𠀃") +
                           QString::fromUcs4(U"\U0002EBF0");
    const QStringList paths = {QDir(folder).filePath(QStringLiteral("兰亭序-上.txt")),
                               QDir(folder).filePath(QStringLiteral("兰亭序-下.txt"))};
    TxtFileReaderWriter::saveStringToFile(paths[0], table1);
    TxtFileReaderWriter::saveStringToFile(paths[1], table2);
    return paths;
}

// The generator with the first catalogue template on show, its page loaded.
void showGenerator(AppDelegate& delegate, std::function<void()> then) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = w->findChild<QToolButton*>(QStringLiteral("btnHomeManuScriptGen")))
            b->click();
    when(
        [&delegate] {
            const auto* g = delegate.manuScriptGenWindowController.data();
            return g && g->cmbTemplateParamList && g->cmbTemplateParamList->count() > 0;
        },
        [&delegate, then] {
            ManuScriptGenWindowController* g = delegate.manuScriptGenWindowController;
            g->cmbTemplateParamList->setCurrentIndex(0);
            g->btnView->click();
            when([g] { return g->webView && g->webView->hasLoadedPage(); },
                 [g, then] {
                     // The viewer fetches its first pages once it shows.
                     QTimer::singleShot(1500, qApp, [g, then] {
                         save(g->window(), QStringLiteral("generator"), true);
                         g->close();
                         then();
                     });
                 });
        });
}

// 字形审校 on the cut folder SCRIBORA_SCREENSHOT_CUT_FOLDER names, if any: ranked, with the
// samples of its fifth character open beside their outlines.
void showReview(std::function<void()> then) {
    const QString folder = qEnvironmentVariable("SCRIBORA_SCREENSHOT_CUT_FOLDER");
    GlyphReviewWindowController* r =
        folder.isEmpty() ? nullptr : GlyphReviewWindowController::openReview({folder});
    if (!r) return then();
    when([r] { return r->book().isRanked(); },
         [r, then] {
             QListView* grid = r->gridView;
             const QModelIndex tile = grid->model()->index(4, 0);
             grid->setCurrentIndex(tile);
             Q_EMIT grid->clicked(tile);
             when([r] { return r->shownRow() >= 0 && !r->detailPanel()->isTracing(); },
                  [r, then] {
                      save(r->window(), QStringLiteral("review"));
                      r->window()->close();
                      then();
                  });
         });
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    registerAppWidgets();
    installChineseTranslations();
    useSansSerifChinese();
    if (argc != 4) {
        fprintf(stderr, "usage: scribora-screenshots OUT_DIR FULL_UID RESTRICTED_UID\n");
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    const QString fullUid = QString::fromLocal8Bit(argv[2]);
    const QString restrictedUid = QString::fromLocal8Bit(argv[3]);
    QTextStream in(stdin);
    const QString fullPassword = in.readLine();
    const QString restrictedPassword = in.readLine();
    QDir().mkpath(g_out);
    QTemporaryDir tableFolder;
    const QStringList tables = sampleTables(tableFolder.path());

    QMainWindow* main = loadMainInterface();
    AppDelegate delegate(main);
    Application::shared()->setTerminateHandler([] { qApp->exit(1); });

    login(fullUid, fullPassword, true);
    const auto loggedIn = [main](const QString& uid) {
        return [main, uid] {
            return main->isVisible() && AppSingleton::loginUser() &&
                   AppSingleton::loginUser()->Uid() == uid;
        };
    };
    when(loggedIn(fullUid), [&] {
        save(main, QStringLiteral("home-full"));
        main->findChild<QToolButton*>(QStringLiteral("btnHomeTextManager"))->click();
        TextManagerWindowController* tools = delegate.textManagerWindowController;
        tools->txtFileName1->setText(tables[0]);
        tools->txtFileName2->setText(tables[1]);
        tools->btnCompare->click();
        tools->window()->findChild<QTabWidget*>()->setCurrentWidget(tools->tabUnicodesEither1Or2);
        when([] { return true; },
             [&, tools] {
                 save(tools->window(), QStringLiteral("tools-compare"));
                 tools->close();
                 showGenerator(delegate, [&] {
                     showReview([&] {
                         login(restrictedUid, restrictedPassword, false);
                         delegate.logout();
                     });
                 });
             });
    });
    when(loggedIn(restrictedUid), [main] {
        save(main, QStringLiteral("home-restricted"));
        qApp->exit(0);
    });
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    QTimer::singleShot(60000, qApp, [] {
        fprintf(stderr, "timed out\n");
        qApp->exit(1);
    });
    const int rc = app.exec();
    delete main;
    return rc;
}
