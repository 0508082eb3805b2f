#include "LoginWindowController.h"

#include "AppSingleton.h"
#include "Application.h"
#include "ApplicationManager.h"
#include "Dialogs.h"
#include "Machine.h"
#include "MyAlert.h"
#include "TextTrim.h"
#include "UserLoginManager.h"
#include "WindowManager.h"

LoginWindowController::LoginWindowController()
    : WindowController(QStringLiteral("LoginWindowController")) {}

void LoginWindowController::windowDidLoad() {
    WindowController::windowDidLoad();
    txtUid = checkedControl<QLineEdit>("txtUid");
    txtPwd = checkedControl<QLineEdit>("txtPwd");
    btnLogin = checkedControl<QPushButton>("btnLogin");
    if (hasControlFaults()) return;
    WindowManager::setWindowStandardButtonVisible(window(), false, false, true);
    WindowManager::setWindowStyle1(window());
    connect(btnLogin, &QPushButton::clicked, this, [this] { btnLoginClick(btnLogin); });
    // As users expect of a login form: Return in the user ID goes on to the password, Return
    // in the password logs in.
    connect(txtPwd, &QLineEdit::returnPressed, this, [this] { btnLoginClick(btnLogin); });
    connect(txtUid, &QLineEdit::returnPressed, txtPwd, [this] { txtPwd->setFocus(); });
}

void LoginWindowController::btnLoginClick(QObject*) {
    const QString uid = trimSpaces(txtUid->text());
    const QString pwd = trimSpaces(txtPwd->text());
    const QString diskSn = Machine::getHardwareUUID();
    const QString clientVersion = ApplicationManager::getClientVersion(false);
    auto request = std::make_shared<UserItem>(uid, pwd, diskSn, clientVersion);
    // The completion holds no reference to this controller: the window may be gone by then.
    UserLoginManager::Login(std::move(request), [](std::shared_ptr<UserItem> user) {
        if (!user->Exception()) {
            AppSingleton::setLoginUser(user);
            Application::shared()->stopModalWithCode(ModalResponseOK);
        } else {
            MyAlert::alert(QStringLiteral("登录失败"), user->ExceptionMessage());
        }
    });
}

void LoginWindowController::windowWillClose() {
    Application::shared()->stopModal();
}
