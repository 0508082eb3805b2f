#include "AppDelegate.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

#include "AppSingleton.h"
#include "Application.h"
#include "Dialogs.h"
#include "LoginWindowController.h"
#include "ManuScriptGenWindowController.h"
#include "PersonnelAssignmentWindowController.h"
#include "TextManagerWindowController.h"

AppDelegate::AppDelegate(QMainWindow* mainInterface) : m_mainInterface(mainInterface) {}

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
    if (m_mainInterface) {
        const auto user = AppSingleton::loginUser();
        const QString name = user ? user->Name() : QString();
        if (auto* label = m_mainInterface->findChild<QLabel*>(QStringLiteral("lblUserName")))
            label->setText(QStringLiteral("当前用户：%1").arg(name));
        m_mainInterface->setWindowTitle(QStringLiteral("Scribora — %1").arg(name));
        m_mainInterface->show();
    }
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
            entry->setEnabled(true);
            connect(entry, &QAction::triggered, this, [this, entry] { menuItemClick(entry); });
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
