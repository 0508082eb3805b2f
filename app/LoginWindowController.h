#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "WindowController.h"

class LoginWindowController : public WindowController {
    Q_OBJECT
public:
    LoginWindowController();

    QPointer<QLineEdit> txtUid;
    QPointer<QLineEdit> txtPwd;
    QPointer<QPushButton> btnLogin;

    void btnLoginClick(QObject* sender);

    // Calls sent and not yet answered; while there are any, the window says so.
    int loginsUnderWay() const { return m_loginsUnderWay; }

protected:
    void windowDidLoad() override;
    void windowWillClose() override;

private:
    void setLoginsUnderWay(int count);

    QPointer<QLabel> m_status;  // optional: a layout without it shows only the cursor
    int m_loginsUnderWay = 0;
};
