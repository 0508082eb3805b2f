/*
 * Keeps modal sessions as a stack of nested event loops and carries out termination.
 * runModalForWindow blocks its caller in a loop of its own while events go on being handled;
 * stopModalWithCode writes the answer through the session's pointer and makes that loop exit.
 */
#include "Application.h"

#include <QApplication>
#include <QEventLoop>

Application* Application::shared() {
    static Application* instance = [] {
        auto* app = new Application();
        app->setParent(qApp);
        return app;
    }();
    return instance;
}

int Application::runModalForWindow(QWidget* window) {
    // Stays the answer when the loop ends without a stop, as when the application quits.
    int code = ModalResponseStop;
    QEventLoop loop;
    m_loops.append({&loop, &code, false});
    if (window) {
        window->setWindowModality(Qt::ApplicationModal);
        window->show();
        window->raise();
        window->activateWindow();
    }
    loop.exec(QEventLoop::DialogExec);
    // The entry points at locals of this call, so it must be gone before returning.
    m_loops.removeIf([&loop](const Session& s) { return s.loop == &loop; });
    return code;
}

void Application::stopModalWithCode(int code) {
    if (m_loops.isEmpty()) return;
    Session& s = m_loops.last();
    // A close right behind a successful login must not turn its OK into a stop.
    if (s.stopped) return;
    s.stopped = true;
    *s.code = code;
    s.loop->exit(code);
}

void Application::terminate(QObject*) {
    m_terminated = true;
    Q_EMIT willTerminate();
    if (m_terminateHandler)
        m_terminateHandler();
    else
        QCoreApplication::exit(0);
}

void Application::resetForTesting() {
    m_terminated = false;
    m_terminateHandler = nullptr;
}
