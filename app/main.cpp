#include <unistd.h>
#include <QApplication>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>

#include "AppDelegate.h"
#include "AppWidgets.h"
#include "Application.h"
#include "ApplicationManager.h"
#include "LoginWindowController.h"
#include "MainInterface.h"
#include "Translations.h"
#include "UiFont.h"

namespace {

// Chromium will not run its sandbox as root and takes the whole process down at the first
// page. As root the engine runs without it, and the user is told; a setting made by hand stays.
void letTheWebEngineRunAsRoot() {
    if (::geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) return;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    fputs(
        "Scribora 以 root 身份运行：模板页面的网页引擎不使用沙箱。"
        "请尽量以普通用户身份运行。\n",
        stderr);
}

}  // namespace

int main(int argc, char* argv[]) {
    letTheWebEngineRunAsRoot();
    // The template page view (Qt WebEngine) needs contexts shared before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Scribora"));
    QApplication::setApplicationVersion(ApplicationManager::getClientVersion(false));
    // Windows close on their own; only Quit or the main window ends the application.
    QApplication::setQuitOnLastWindowClosed(false);
    registerAppWidgets();
    installChineseTranslations();
    useSansSerifChinese();

    // --startup-probe: leave as soon as the login window is on screen (start-up benchmark).
    const bool probe = QApplication::arguments().contains(QStringLiteral("--startup-probe"));

    QMainWindow* mainInterface = loadMainInterface();
    AppDelegate delegate(mainInterface);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate,
                     &AppDelegate::applicationWillTerminate);
    if (probe) {
        QTimer::singleShot(0, &delegate, [] {
            auto* poll = new QTimer(qApp);
            QObject::connect(poll, &QTimer::timeout, qApp, [] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->objectName() == QLatin1String("LoginWindow") && w->isVisible()) {
                        fputs("login window shown\n", stdout);
                        fflush(stdout);
                        ::_exit(0);
                    }
            });
            poll->start(1);
        });
    }
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    app.exec();
    delete mainInterface;
    return 0;
}
