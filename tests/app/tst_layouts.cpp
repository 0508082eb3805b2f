/*
 * Builds each window controller from a factory stored in a test row, so that one test body can
 * check them all for missing or wrongly typed controls. A second test loads the main window and
 * looks for the tool identifiers in its menus.
 */
#include <QAction>
#include <QMainWindow>
#include <QMenuBar>
#include <QtTest>
#include <functional>

#include "GlyphReviewWindowController.h"
#include "GuiTestMain.h"
#include "LoginWindowController.h"
#include "MainInterface.h"
#include "ManuScriptGenWindowController.h"
#include "PersonnelAssignmentWindowController.h"
#include "TextManagerWindowController.h"

// Every shipped layout holds every control its controller names, with the class it expects.
class TestLayouts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void controllersFindAllTheirControls_data();
    void controllersFindAllTheirControls();
    void mainInterfaceHoldsTheToolEntries();
};

using ControllerFactory = std::function<WindowController*()>;
// Test columns carry their values as meta types, so the alias is declared here, before
// addColumn<ControllerFactory> uses it.
Q_DECLARE_METATYPE(ControllerFactory)

void TestLayouts::controllersFindAllTheirControls_data() {
    QTest::addColumn<ControllerFactory>("make");
    // A row holds only the recipe: the controller and its window come into being when the test
    // body calls make().
    QTest::newRow("login") << ControllerFactory([] { return new LoginWindowController(); });
    QTest::newRow("tools") << ControllerFactory([] { return new TextManagerWindowController(); });
    QTest::newRow("personnel") << ControllerFactory(
        [] { return new PersonnelAssignmentWindowController(); });
    QTest::newRow("generator") << ControllerFactory(
        [] { return new ManuScriptGenWindowController(); });
    QTest::newRow("glyph review") << ControllerFactory(
        [] { return new GlyphReviewWindowController({}); });
}

void TestLayouts::controllersFindAllTheirControls() {
    QFETCH(ControllerFactory, make);
    // QPointer turns null when its object is destroyed, so the last check can ask about the
    // controller without touching freed memory.
    QPointer<WindowController> controller = make();
    QWidget* window = controller->window();
    QVERIFY2(window, qPrintable(controller->controlFaults().join(", ")));
    QCOMPARE(controller->controlFaults(), QStringList());
    delete window;  // takes its controller along
    QVERIFY(controller.isNull());
}

void TestLayouts::mainInterfaceHoldsTheToolEntries() {
    std::unique_ptr<QMainWindow> main(loadMainInterface());
    QVERIFY(main);
    QStringList identifiers;
    // Only the second level counts; entries without an object name are no tools and are skipped.
    for (QAction* top : main->menuBar()->actions())
        if (top->menu())
            for (QAction* entry : top->menu()->actions())
                if (!entry->objectName().isEmpty()) identifiers << entry->objectName();
    for (const char* id : {"TextManager", "ManuScriptGen", "PersonnelAssignment"})
        QVERIFY2(identifiers.contains(QLatin1String(id)), id);
}

SCRIBORA_GUI_TEST_MAIN(TestLayouts)
#include "tst_layouts.moc"
