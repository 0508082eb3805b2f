#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

class QEventLoop;

// The shared application's modal sessions and termination.
class Application : public QObject {
    Q_OBJECT
public:
    // The answer of a modal loop stopped without a code; distinct from OK (1).
    static constexpr int ModalResponseStop = -1000;

    static Application* shared();

    // Shows the window application-modal and runs a nested loop until the window's session is
    // stopped; answers the code it was stopped with.
    int runModalForWindow(QWidget* window);
    // End the innermost modal loop with code; no effect when none is running, nor once that
    // loop has been stopped (its first code holds).
    void stopModalWithCode(int code);
    void stopModal() { stopModalWithCode(ModalResponseStop); }
    bool isModalRunning() const { return !m_loops.isEmpty(); }

    // Ends the application: emits willTerminate, then runs the terminate handler (by default
    // leaves the main event loop).
    void terminate(QObject* sender);
    bool isTerminated() const { return m_terminated; }
    void setTerminateHandler(std::function<void()> handler) {
        m_terminateHandler = std::move(handler);
    }
    void resetForTesting();

Q_SIGNALS:
    void willTerminate();

private:
    Application() = default;
    struct Session {
        QEventLoop* loop;
        int* code;
        bool stopped = false;
    };
    QList<Session> m_loops;
    bool m_terminated = false;
    std::function<void()> m_terminateHandler;
};
