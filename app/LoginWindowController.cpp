/*
 * Runs the login form: sends the trimmed fields with the machine identifier and client version,
 * and on success stores the user and ends the modal loop with ModalResponseOK. After a failure the
 * loop goes on, so the user can try again. The number of unanswered calls drives the status text
 * and the cursor.
 */
#include "LoginWindowController.h"

#include "AppSingleton.h"
#include "Application.h"
#include "ApplicationManager.h"
#include "Dialogs.h"
#include "LoginFailure.h"
#include "Machine.h"
#include "MyAlert.h"
#include "TextTrim.h"
#include "UrlResources.h"
#include "UserLoginManager.h"
#include "WindowManager.h"

LoginWindowController::LoginWindowController()
    : WindowController(QStringLiteral("LoginWindowController")) {}

void LoginWindowController::windowDidLoad() {
    WindowController::windowDidLoad();
    txtUid = checkedControl<QLineEdit>("txtUid");
    txtPwd = checkedControl<QLineEdit>("txtPwd");
    btnLogin = checkedControl<QPushButton>("btnLogin");
    m_status = control<QLabel>("lblStatus");
    // Must come before the connects, which use the required controls directly.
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
    // A count, not a flag, because the button stays enabled: two clicks give 2, and the first
    // answer leaves 1, so the window still shows as busy.
    setLoginsUnderWay(m_loginsUnderWay + 1);
    // The completion only watches this controller: the window may be gone by then.
    QPointer<LoginWindowController> self = this;
    UserLoginManager::Login(std::move(request), [self](std::shared_ptr<UserItem> user) {
        if (self) self->setLoginsUnderWay(self->m_loginsUnderWay - 1);
        if (!user->Exception()) {
            // Stored before the modal loop ends, since the code that runs after the loop reads the
            // user from AppSingleton.
            AppSingleton::setLoginUser(user);
            Application::shared()->stopModalWithCode(ModalResponseOK);
            return;
        }
        MyAlert::alert(QStringLiteral("登录失败"),
                       loginFailureText(*user, UrlResources::userLoginManagerUrl()));
        // Retyping the password replaces it.
        if (self && self->txtPwd) {
            self->txtPwd->setFocus();
            self->txtPwd->selectAll();
        }
    });
}

void LoginWindowController::setLoginsUnderWay(int count) {
    m_loginsUnderWay = qMax(0, count);
    const bool busy = m_loginsUnderWay > 0;
    if (m_status) m_status->setText(busy ? QStringLiteral("正在登录…") : QString());
    if (QWidget* w = window()) {
        if (busy)
            w->setCursor(Qt::BusyCursor);
        else
            w->unsetCursor();
    }
}

void LoginWindowController::windowWillClose() {
    // Lets the modal loop return when the user closes the window instead of logging in.
    Application::shared()->stopModal();
}
