/*
 * Fills the main window with the user's name and details and builds a button for each listed tool
 * that has a menu entry. The buttons decide nothing themselves: a click triggers the menu action,
 * and the action's changed signal brings the button's state and tooltip back in line. Because of
 * that link, show can run again for another login without rebuilding them.
 */
#include "HomeWindow.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

#include "ApplicationManager.h"
#include "UrlResources.h"
#include "UserItem.h"

namespace {

struct Tool {
    const char* identifier;
    const char* description;
};

constexpr Tool kTools[] = {
    {"TextManager", "码表转换、字表去重、两个字表比较"},
    {"ManuScriptGen", "选择模板、调整参数，生成手写底板"},
    {"PersonnelAssignment", "为人员分配字表与任务"},
};

// Looks one level down only, in the submenus of the menu bar's top entries, and returns the first
// action whose object name matches.
QAction* menuEntry(QMainWindow* main, const QString& identifier) {
    for (QAction* top : main->menuBar()->actions())
        if (top->menu())
            for (QAction* entry : top->menu()->actions())
                if (entry->objectName() == identifier) return entry;
    return nullptr;
}

void followEntry(QToolButton* button, QAction* entry) {
    // Read back from the property, because the tooltip loses the description while the
    // no-permission hint is shown.
    const QString description = button->property("description").toString();
    button->setEnabled(entry->isEnabled());
    button->setToolTip(entry->isEnabled() ? description
                                          : QString::fromUtf8(HomeWindow::kNoPermission));
}

void makeToolButtons(QMainWindow* main, QGridLayout* grid) {
    int index = 0;
    for (const Tool& tool : kTools) {
        QAction* entry = menuEntry(main, QString::fromLatin1(tool.identifier));
        // A tool without a menu entry gets no button; index stays as it is, so the grid shows no
        // gap.
        if (!entry) continue;
        auto* button = new QToolButton(main);
        button->setObjectName(QStringLiteral("btnHome") + QString::fromLatin1(tool.identifier));
        const QString description = QString::fromUtf8(tool.description);
        button->setProperty("description", description);
        QString shortcut = entry->shortcut().toString(QKeySequence::NativeText);
        button->setText(entry->text() + u'\n' + description +
                        (shortcut.isEmpty() ? QString() : QStringLiteral("（%1）").arg(shortcut)));
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        button->setMinimumHeight(64);
        QFont font = button->font();
        font.setPointSizeF(font.pointSizeF() * 1.15);
        button->setFont(font);
        QObject::connect(button, &QToolButton::clicked, entry, &QAction::trigger);
        // The button is the context object, so the connection ends with it and the lambda cannot
        // outlive it.
        QObject::connect(entry, &QAction::changed, button,
                         [button, entry] { followEntry(button, entry); });
        followEntry(button, entry);
        // Two columns: index 0, 1 and 2 land at (0,0), (0,1) and (1,0).
        grid->addWidget(button, index / 2, index % 2);
        ++index;
    }
}

}  // namespace

namespace HomeWindow {

void show(QMainWindow* main, const std::shared_ptr<UserItem>& user) {
    const QString name = user ? user->Name() : QString();
    if (auto* label = main->findChild<QLabel*>(QStringLiteral("lblUserName")))
        label->setText(QStringLiteral("当前用户：%1").arg(name));
    if (auto* label = main->findChild<QLabel*>(QStringLiteral("lblUserDetail"))) {
        QStringList parts;
        if (user && !user->Title().isEmpty()) parts << user->Title();
        if (user && !user->Dept().isEmpty()) parts << user->Dept();
        label->setText(parts.join(QStringLiteral(" · ")));
    }
    auto* grid = main->findChild<QGridLayout*>(QStringLiteral("toolsLayout"));
    // A filled grid means the buttons are left from an earlier login; they keep up with their
    // actions on their own.
    if (grid && grid->isEmpty()) makeToolButtons(main, grid);
    main->setWindowTitle(QStringLiteral("Scribora — %1").arg(name));
    main->show();
    main->raise();
    main->activateWindow();
}

QString aboutText() {
    return QStringLiteral("版本：%1\n服务地址：%2\nQt 版本：%3")
        .arg(ApplicationManager::getClientVersion(true), UrlResources::userLoginManagerUrl(),
             QString::fromLatin1(qVersion()));
}

}  // namespace HomeWindow
