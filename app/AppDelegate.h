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

    QMenuBar* mainMenu() const;

    // The newest controller of each kind. Older windows keep their own controllers alive.
    QPointer<TextManagerWindowController> textManagerWindowController;
    QPointer<PersonnelAssignmentWindowController> personnelAssignmentWindowController;
    QPointer<ManuScriptGenWindowController> manuScriptGenWindowController;

private:
    void enableUserMenus();

    QPointer<QMainWindow> m_mainInterface;
};
