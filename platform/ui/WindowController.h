#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

// A window and the controller that runs it. The window's layout is the Designer file named
// after the controller, loaded from the resource folder ":/layouts" the first time window() is
// asked for; windowDidLoad() runs right after.
//
// The controller lives as long as its window: once loaded, the window owns it and deletes it
// when the window closes, so whoever created the controller only keeps a QPointer and may drop
// it while the window stays open and working.
class WindowController : public QObject {
    Q_OBJECT
public:
    explicit WindowController(const QString& windowNibName, QObject* parent = nullptr);
    ~WindowController() override;

    QString windowNibName() const { return m_nibName; }
    QWidget* window();
    bool isWindowLoaded() const { return !m_window.isNull(); }
    void showWindow(QObject* sender);
    void close();

    // Loads a layout by name; nullptr when it is missing or broken.
    static QWidget* loadLayout(const QString& name, QWidget* parent = nullptr);
    // Widgets of our own that layouts may name by class.
    using WidgetFactory = std::function<QWidget*(QWidget* parent)>;
    static void registerWidgetClass(const QString& className, WidgetFactory factory);

protected:
    virtual void windowDidLoad() {}
    // Just before the window closes.
    virtual void windowWillClose() {}

    // A control of the loaded layout by its object name; nullptr when absent.
    template <class T>
    T* control(const char* name) const {
        return m_window ? m_window->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }

    // A control the controller cannot work without. A layout that lacks it, or has it with
    // another class, is a fault of the build: it is recorded, and once windowDidLoad returns
    // the window is discarded with a critical message naming every such control, so a null
    // control is never used later. windowDidLoad returns early when hasControlFaults().
    template <class T>
    T* checkedControl(const char* name) {
        T* c = control<T>(name);
        if (!c) recordControlFault(name, T::staticMetaObject.className());
        return c;
    }
    bool hasControlFaults() const { return !m_controlFaults.isEmpty(); }

public:
    // What the last window load found missing or of the wrong class ("btnLogin (QPushButton)").
    QStringList controlFaults() const { return m_controlFaults; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void recordControlFault(const char* name, const char* className);

    QString m_nibName;
    QStringList m_controlFaults;
    QPointer<QWidget> m_window;
    bool m_loading = false;
};
