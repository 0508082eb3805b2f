/*
 * Builds windows from layout resources and ties each controller's lifetime to its window. The
 * first call of window() loads the layout, makes the controller a child of the window, and runs
 * windowDidLoad(), during which missing controls are recorded; any fault discards the window
 * again. Classes named in a layout are looked up in a shared factory table, so they must be
 * registered before the layout is loaded.
 */
#include "WindowController.h"

#include <QCloseEvent>
#include <QFile>
#include <QHash>
#include <QUiLoader>

#include "ColorWell.h"

namespace {

QHash<QString, WindowController::WidgetFactory>& factories() {
    static QHash<QString, WindowController::WidgetFactory> table{
        {QStringLiteral("ColorWell"), [](QWidget* parent) { return new ColorWell(parent); }}};
    return table;
}

class LayoutLoader final : public QUiLoader {
public:
    // Registered classes come first; other names go to QUiLoader. The object name has to be set
    // here, because control() finds widgets by it.
    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
        const auto it = factories().constFind(className);
        if (it == factories().constEnd()) return QUiLoader::createWidget(className, parent, name);
        QWidget* w = (*it)(parent);
        w->setObjectName(name);
        return w;
    }
};

}  // namespace

WindowController::WindowController(const QString& windowNibName, QObject* parent)
    : QObject(parent), m_nibName(windowNibName) {}

WindowController::~WindowController() = default;

void WindowController::registerWidgetClass(const QString& className, WidgetFactory factory) {
    // A second registration under the same name replaces the first, the built-in entry included.
    factories().insert(className, std::move(factory));
}

QWidget* WindowController::loadLayout(const QString& name, QWidget* parent) {
    QFile file(QStringLiteral(":/layouts/%1.ui").arg(name));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("layout %s not found", qPrintable(name));
        return nullptr;
    }
    LayoutLoader loader;
    QWidget* w = loader.load(&file, parent);
    if (!w) qWarning("layout %s: %s", qPrintable(name), qPrintable(loader.errorString()));
    return w;
}

QWidget* WindowController::window() {
    // While windowDidLoad() runs, a nested call gets the window being loaded instead of starting a
    // second load.
    if (m_window || m_loading) return m_window;
    m_loading = true;
    QWidget* w = loadLayout(m_nibName);
    if (!w) {
        // Cleared so that a later call tries the load again.
        m_loading = false;
        return nullptr;
    }
    w->setWindowFlag(Qt::Window, true);
    // Closing deletes the window and with it the controller, its child.
    w->setAttribute(Qt::WA_DeleteOnClose, true);
    // Set before windowDidLoad(), since control() searches m_window.
    m_window = w;
    QObject* const previousParent = parent();
    setParent(w);  // the window owns its controller from now on
    w->installEventFilter(this);
    m_controlFaults.clear();
    windowDidLoad();
    m_loading = false;
    if (hasControlFaults()) {
        qCritical("layout %s lacks controls its controller needs: %s", qPrintable(m_nibName),
                  qPrintable(m_controlFaults.join(QStringLiteral(", "))));
        // The window owns this controller: hand it back before the window goes.
        setParent(previousParent);
        w->removeEventFilter(this);
        delete w;
        return nullptr;
    }
    return m_window;
}

void WindowController::recordControlFault(const char* name, const char* className) {
    QString fault = QStringLiteral("%1 (%2)").arg(QLatin1String(name), QLatin1String(className));
    // A search by name alone tells a control of the wrong class from one that is absent.
    if (m_window && m_window->findChild<QObject*>(QLatin1String(name)))
        fault += QStringLiteral(" of another class");
    m_controlFaults.append(fault);
}

void WindowController::showWindow(QObject*) {
    if (QWidget* w = window()) {
        w->show();
        w->raise();
        w->activateWindow();
    }
}

void WindowController::close() {
    // Does not load a layout just to close it: m_window is null before the first load.
    if (m_window) m_window->close();
}

bool WindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Close) {
        // A close that something refused is not a close.
        if (event->isAccepted()) windowWillClose();
    }
    return QObject::eventFilter(watched, event);
}
