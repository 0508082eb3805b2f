/*
 * Sets a top-level window's title-bar buttons, style sheet, size and position. The functions keep
 * no state and do nothing for a null window.
 */
#include "WindowManager.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void WindowManager::setWindowStandardButtonVisible(QWidget* window, bool minButtonVisible,
                                                   bool zoomButtonVisible,
                                                   bool closeButtonVisible) {
    if (!window) return;
    const bool wasVisible = window->isVisible();
    // CustomizeWindowHint turns off the default title-bar hints, so just the buttons added below
    // appear. The result replaces the window's previous flags as a whole.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (minButtonVisible) flags |= Qt::WindowMinimizeButtonHint;
    if (zoomButtonVisible) flags |= Qt::WindowMaximizeButtonHint;
    if (closeButtonVisible) flags |= Qt::WindowCloseButtonHint;
    window->setWindowFlags(flags);
    if (wasVisible) window->show();  // changing flags hides a window
}

void WindowManager::setWindowStyle1(QWidget* window) {
    if (!window) return;
    // Child widgets inherit the sheet; one set earlier on this window is replaced.
    window->setStyleSheet(
        QStringLiteral("QWidget { font-family: 'Noto Sans CJK SC', 'Noto Sans', sans-serif; }"
                       "QPushButton { padding: 4px 14px; }"
                       "QLineEdit { padding: 3px; }"));
}

void WindowManager::setWindowFrameOffsetScreen(QWidget* window, double widthPercent,
                                               double heightPercent, double offsetRight,
                                               double offsetTop, bool centerHor, bool centerVert) {
    if (!window) return;
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // The free area excludes panels and docks, and its origin need not be 0,0 on a second screen,
    // hence the area.x() and area.y() terms below.
    const QRect area = screen->availableGeometry();
    // In a free area of 1920 by 1040 at 0,0, 50 percent each way gives 960 by 520. Centred, x is
    // 480; with offsetRight 20 instead, x is 1920 - 960 - 20 = 940.
    const int w = qRound(area.width() * widthPercent / 100.0);
    const int h = qRound(area.height() * heightPercent / 100.0);
    const int x = centerHor ? area.x() + (area.width() - w) / 2
                            : area.x() + area.width() - w - qRound(offsetRight);
    const int y = centerVert ? area.y() + (area.height() - h) / 2 : area.y() + qRound(offsetTop);
    window->resize(w, h);
    window->move(x, y);
}
