#pragma once

#include <QApplication>
#include <QtTest>

// QTEST_MAIN for windows that may hold a web view: Qt WebEngine needs shared GL contexts
// before the application object exists.
#define SCRIBORA_GUI_TEST_MAIN(TestClass)                           \
    int main(int argc, char* argv[]) {                              \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); \
        QApplication app(argc, argv);                               \
        app.setAttribute(Qt::AA_Use96Dpi, true);                    \
        QApplication::setQuitOnLastWindowClosed(false);             \
        TestClass tc;                                               \
        QTEST_SET_MAIN_SOURCE_PATH                                  \
        return QTest::qExec(&tc, argc, argv);                       \
    }
