#include "AppDelegate.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>

#include "AppSingleton.h"
#include "Application.h"
#include "Dialogs.h"
#include "HomeWindow.h"
#include "LoginWindowController.h"
#include "ManuScriptGenWindowController.h"
#include "PersonnelAssignmentWindowController.h"
#include "TextManagerWindowController.h"
#include "UserLoginManager.h"

AppDelegate::AppDelegate(QMainWindow* mainInterface) : m_mainInterface(mainInterface) {
    addSessionActions();
}

// Logout and About carry no identifier, so the menu walk never touches them.
void AppDelegate::addSessionActions() {
    QMenuBar* bar = mainMenu();
    if (!bar) return;
    const QList<QAction*> tops = bar->actions();
    if (!tops.isEmpty() && tops.constFirst()->menu()) {
        QMenu* first = tops.constFirst()->menu();
        auto* logoutEntry = new QAction(QStringLiteral("注销"), first);
        const QList<QAction*> entries = first->actions();
        first->insertAction(entries.isEmpty() ? nullptr : entries.constFirst(), logoutEntry);
        // After the menu has closed: logging in again runs a modal loop of its own.
        connect(logoutEntry, &QAction::triggered, this,
                [this] { QTimer::singleShot(0, this, &AppDelegate::logout); });
    }
    QMenu* help = bar->addMenu(QStringLiteral("帮助"));
    QAction* about = help->addAction(QStringLiteral("关于 Scribora"));
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, this, &AppDelegate::showAbout);
}

void AppDelegate::showAbout() {
    Dialogs::about(QStringLiteral("关于 Scribora"), HomeWindow::aboutText());
}

void AppDelegate::logout() {
    // Every tool window goes, generator windows included: whatever is on screen but the main
    // window.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != m_mainInterface && w->isWindow() && w->isVisible()) w->close();
    if (m_mainInterface) m_mainInterface->hide();
    // The service ends the session; nothing here waits for its answer.
    UserLoginManager::Logout([](std::shared_ptr<UserItem>) {});
    resetUserMenus();
    AppSingleton::setLoginUser(nullptr);
    applicationDidFinishLaunching();
}

void AppDelegate::resetUserMenus() {
    for (const QMetaObject::Connection& c : std::as_const(m_entryConnections)) disconnect(c);
    m_entryConnections.clear();
    for (const QPointer<QAction>& entry : std::as_const(m_enabledEntries))
        if (entry) entry->setEnabled(false);
    m_enabledEntries.clear();
}

QMenuBar* AppDelegate::mainMenu() const {
    return m_mainInterface ? m_mainInterface->menuBar() : nullptr;
}

void AppDelegate::applicationDidFinishLaunching() {
    // The login controller lives only while this runs; its window owns it once loaded.
    QPointer<LoginWindowController> login = new LoginWindowController();
    QWidget* loginWindow = login->window();
    if (!loginWindow) {  // no layout: nobody could ever log in
        delete login;
        Application::shared()->terminate(this);
        return;
    }
    const int result = Application::shared()->runModalForWindow(loginWindow);
    if (result != ModalResponseOK) {
        if (login) login->close();
        Application::shared()->terminate(this);
        return;
    }
    if (login) login->close();
    if (!mainMenu()) return;
    enableUserMenus();
    if (m_mainInterface) HomeWindow::show(m_mainInterface, AppSingleton::loginUser());
}

void AppDelegate::enableUserMenus() {
    const auto user = AppSingleton::loginUser();
    const QStringList funcMenus = user ? user->FuncMenus() : QStringList();
    // Tool entries sit one level down: inside the submenus of the menu bar's entries.
    for (QAction* top : mainMenu()->actions()) {
        QMenu* submenu = top->menu();
        if (!submenu) continue;
        for (QAction* entry : submenu->actions()) {
            const QString identifier = entry->objectName();
            if (identifier.isEmpty() || !funcMenus.contains(identifier, Qt::CaseSensitive))
                continue;
            // Only entries the layout left disabled are given back at logout.
            if (!entry->isEnabled()) m_enabledEntries.append(entry);
            entry->setEnabled(true);
            m_entryConnections.append(
                connect(entry, &QAction::triggered, this, [this, entry] { menuItemClick(entry); }));
        }
    }
}

namespace {

// A controller whose window could not load is of no use to anyone.
template <class Controller>
Controller* show(Controller* controller, QObject* sender) {
    controller->showWindow(sender);
    if (controller->isWindowLoaded()) return controller;
    delete controller;
    return nullptr;
}

}  // namespace

void AppDelegate::menuItemClick(QObject* sender) {
    auto* entry = qobject_cast<QAction*>(sender);
    if (!entry || entry->objectName().isEmpty()) return;
    const QString identifier = entry->objectName();
    if (identifier == QLatin1String("TextManager")) {
        textManagerWindowController = show(new TextManagerWindowController(), this);
    } else if (identifier == QLatin1String("PersonnelAssignment")) {
        personnelAssignmentWindowController = show(new PersonnelAssignmentWindowController(), this);
    } else if (identifier == QLatin1String("ManuScriptGen")) {
        manuScriptGenWindowController = show(new ManuScriptGenWindowController(), this);
    }
}
