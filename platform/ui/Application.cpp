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
    int code = ModalResponseStop;
    QEventLoop loop;
    m_loops.append({&loop, &code});
    if (window) {
        window->setWindowModality(Qt::ApplicationModal);
        window->show();
        window->raise();
        window->activateWindow();
    }
    loop.exec(QEventLoop::DialogExec);
    m_loops.removeIf([&loop](const Session& s) { return s.loop == &loop; });
    return code;
}

void Application::stopModalWithCode(int code) {
    if (m_loops.isEmpty()) return;
    const Session& s = m_loops.constLast();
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
