#pragma once

// Drives the start-up login of a real AppDelegate: while its modal loop runs, types into the
// login window and clicks the button, as a user would.

#include <QApplication>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "BaseClient.h"

inline QWidget* findTopLevel(const QString& objectName) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == objectName && w->isVisible()) return w;
    return nullptr;
}

// Runs action once the login window is on screen (polling through the event loop, which the
// modal session keeps turning).
inline void whenLoginWindowShows(std::function<void(QWidget*)> action) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, qApp, [poll, action] {
        if (QWidget* w = findTopLevel(QStringLiteral("LoginWindow"))) {
            poll->stop();
            poll->deleteLater();
            action(w);
        }
    });
    poll->start(5);
}

// Ends every call still under way and lets its handler run, so that no late reply of one test
// lands in the next.
inline void settleNetwork()
{
    QNetworkAccessManager* manager = BaseClient::networkManager();
    for (QNetworkReply* reply : manager->findChildren<QNetworkReply*>())
        if (reply->isRunning()) reply->abort();
    QTRY_VERIFY(manager->findChildren<QNetworkReply*>().isEmpty());
}

inline void typeAndLogin(QWidget* loginWindow, const QString& uid, const QString& pwd) {
    loginWindow->findChild<QLineEdit*>("txtUid")->setText(uid);
    loginWindow->findChild<QLineEdit*>("txtPwd")->setText(pwd);
    QTest::mouseClick(loginWindow->findChild<QPushButton*>("btnLogin"), Qt::LeftButton);
}
