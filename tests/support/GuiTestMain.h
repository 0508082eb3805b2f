#pragma once

#include <QApplication>
#include <QtTest>

#include "AppWidgets.h"
#include "ColorPanel.h"

// QTEST_MAIN for the application's windows: Qt WebEngine needs shared GL contexts before the
// application object exists, and layouts need the application's widget classes, as in main.
#define SCRIBORA_GUI_TEST_MAIN(TestClass)                           \
    int main(int argc, char* argv[]) {                              \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); \
        QApplication app(argc, argv);                               \
        app.setAttribute(Qt::AA_Use96Dpi, true);                    \
        QApplication::setQuitOnLastWindowClosed(false);             \
        registerAppWidgets();                                       \
        TestClass tc;                                               \
        QTEST_SET_MAIN_SOURCE_PATH                                  \
        const int result = QTest::qExec(&tc, argc, argv);           \
        ColorPanel::shared()->releaseDialog();                      \
        return result;                                              \
    }
