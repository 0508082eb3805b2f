#pragma once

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

protected:
    void windowDidLoad() override;
    void windowWillClose() override;
};
