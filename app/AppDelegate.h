#pragma once

#include <QMainWindow>
#include <QMenuBar>
#include <QObject>
#include <QPointer>

#include "ManuScriptGenWindowController.h"
#include "PersonnelAssignmentWindowController.h"
#include "TextManagerWindowController.h"

class AppDelegate : public QObject {
    Q_OBJECT
public:
    // mainInterface: the main window whose menu bar is the main menu (may be null).
    explicit AppDelegate(QMainWindow* mainInterface);

    void applicationDidFinishLaunching();
    void applicationWillTerminate() {}
    void menuItemClick(QObject* sender);

    // Closes every tool window, forgets the user and runs the login again; a new login walks
    // the menu afresh for the new user.
    void logout();
    void showAbout();

    QMenuBar* mainMenu() const;

    // The newest controller of each kind. Older windows keep their own controllers alive.
    QPointer<TextManagerWindowController> textManagerWindowController;
    QPointer<PersonnelAssignmentWindowController> personnelAssignmentWindowController;
    QPointer<ManuScriptGenWindowController> manuScriptGenWindowController;

private:
    void enableUserMenus();
    void resetUserMenus();
    void addSessionActions();

    QPointer<QMainWindow> m_mainInterface;
    // What the walk enabled and connected, undone at logout.
    QList<QPointer<QAction>> m_enabledEntries;
    QList<QMetaObject::Connection> m_entryConnections;
};
