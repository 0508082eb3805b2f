/*
 * Loads the main window from its layout, adds Quit to the first menu and watches the window for
 * its close event. Both ways out end in Application::terminate.
 */
#include "MainInterface.h"

#include <QAction>
#include <QCloseEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "Application.h"
#include "WindowController.h"

namespace {

class QuitOnClose final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The close is only observed: the event still goes on to the window.
        if (event->type() == QEvent::Close) Application::shared()->terminate(watched);
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

QMainWindow* loadMainInterface() {
    auto* window = qobject_cast<QMainWindow*>(WindowController::loadLayout("MainMenu"));
    // Also taken when the layout's root is not a QMainWindow, so callers must expect null.
    if (!window) return nullptr;
    // Quit carries no identifier, so the menu walk never touches it.
    const QList<QAction*> tops = window->menuBar()->actions();
    if (!tops.isEmpty() && tops.constFirst()->menu()) {
        QMenu* first = tops.constFirst()->menu();
        first->addSeparator();
        QAction* quit = first->addAction(QStringLiteral("退出"));
        quit->setShortcut(QKeySequence::Quit);
        quit->setMenuRole(QAction::QuitRole);
        QObject::connect(quit, &QAction::triggered, window,
                         [window] { Application::shared()->terminate(window); });
    }
    // Parented to the window, so the filter lives as long as what it watches.
    window->installEventFilter(new QuitOnClose(window));
    return window;
}
