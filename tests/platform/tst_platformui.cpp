/*
 * Drives the platform layer through its public calls: modal loops of the shared Application,
 * WindowController with its layouts, the shared ColorPanel with its wells, and Dialogs behind a
 * scripted backend. The application is one object for all tests, so init resets it before each of
 * them. runModalForWindow blocks until its loop is stopped, which is why the modal tests queue the
 * stop with a zero timer before they start the loop.
 */
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "Application.h"
#include "ColorPanel.h"
#include "ColorWell.h"
#include "Dialogs.h"
#include "WindowController.h"

namespace {

// Counts the calls that WindowController makes to its hooks and the clicks on one button of the
// layout. btnPing stays null until windowDidLoad has run.
class ProbeWindowController : public WindowController {
public:
    // The name passed to the base class is the one its layout is looked up by.
    ProbeWindowController() : WindowController("ProbeWindowController") {}
    int loads = 0;
    int closes = 0;
    int pings = 0;
    QPushButton* btnPing = nullptr;

protected:
    void windowDidLoad() override {
        ++loads;
        btnPing = control<QPushButton>("btnPing");
        // With this as the context object the connection ends with the controller, so a late click
        // cannot reach a deleted probe.
        connect(btnPing, &QPushButton::clicked, this, [this] { ++pings; });
    }
    void windowWillClose() override { ++closes; }
};

}  // namespace

// The desktop-platform stand-in: modal sessions, window controllers, the colour panel, dialogs.
class TestPlatformUi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { Application::shared()->resetForTesting(); }
    void modalLoopAnswersTheStopCode_data();
    void modalLoopAnswersTheStopCode();
    void stopWithoutALoopDoesNothing();
    void nestedLoopsStopInnermostFirst();
    void theFirstStopOfALoopHolds();
    void terminateRunsTheHandler();
    void controllerLoadsItsLayoutOnce();
    void windowOwnsItsController();
    void missingLayoutGivesNoWindow();
    void colorPanelKeepsItsLastTarget();
    void colorPanelOutlivesItsTarget();
    void scriptedDialogsAnswerFromTheirQueues();
};

void TestPlatformUi::modalLoopAnswersTheStopCode_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("plainStop");
    QTest::newRow("OK") << 1 << false;
    QTest::newRow("other code") << 7 << false;
    // stopModal takes no code, so the loop is expected to answer with ModalResponseStop.
    QTest::newRow("plain stop") << int(Application::ModalResponseStop) << true;
}

void TestPlatformUi::modalLoopAnswersTheStopCode() {
    QFETCH(int, code);
    QFETCH(bool, plainStop);
    QWidget window;
    // Fires inside the loop, so the window is already shown and modal by then. The captured locals
    // are still alive because the call below returns only after the stop.
    QTimer::singleShot(0, this, [&] {
        QVERIFY(window.isVisible());
        QVERIFY(window.isModal());
        plainStop ? Application::shared()->stopModal()
                  : Application::shared()->stopModalWithCode(code);
    });
    QCOMPARE(Application::shared()->runModalForWindow(&window), code);
    QVERIFY(!Application::shared()->isModalRunning());
    // If the two were equal, a plain stop could not be told from the OK code 1.
    QVERIFY(Application::ModalResponseStop != 1);
}

// A stop sent while no loop runs must not be remembered; a stored 1 would end the next loop in
// place of the 3.
void TestPlatformUi::stopWithoutALoopDoesNothing() {
    Application::shared()->stopModalWithCode(1);
    Application::shared()->stopModal();
    QWidget window;
    QTimer::singleShot(0, this, [] { Application::shared()->stopModalWithCode(3); });
    QCOMPARE(Application::shared()->runModalForWindow(&window), 3);
}

// The outer loop's timer starts the inner loop and waits there until the inner timer stops it with
// 2. Only then does the lambda go on to send 1, which has to reach the outer loop.
void TestPlatformUi::nestedLoopsStopInnermostFirst() {
    QWidget outer;
    QWidget inner;
    int innerCode = 0;
    QTimer::singleShot(0, this, [&] {
        QTimer::singleShot(0, this, [] { Application::shared()->stopModalWithCode(2); });
        innerCode = Application::shared()->runModalForWindow(&inner);
        Application::shared()->stopModalWithCode(1);
    });
    QCOMPARE(Application::shared()->runModalForWindow(&outer), 1);
    QCOMPARE(innerCode, 2);
}

void TestPlatformUi::theFirstStopOfALoopHolds() {
    // A successful login's OK and the window's close can land in the same pass.
    QWidget window;
    // Both stops arrive before the loop can return, so the second must not replace the 1 with
    // ModalResponseStop.
    QTimer::singleShot(0, this, [] {
        Application::shared()->stopModalWithCode(1);
        Application::shared()->stopModal();
    });
    QCOMPARE(Application::shared()->runModalForWindow(&window), 1);
}

void TestPlatformUi::terminateRunsTheHandler() {
    int handled = 0;
    // The handler captures a local counter, so it must not be called once this test has returned.
    Application::shared()->setTerminateHandler([&] { ++handled; });
    QSignalSpy spy(Application::shared(), &Application::willTerminate);
    Application::shared()->terminate(this);
    QCOMPARE(handled, 1);
    QCOMPARE(spy.size(), 1);
    QVERIFY(Application::shared()->isTerminated());
}

// The first call to window() loads the layout; the second returns the same widget without running
// windowDidLoad again.
void TestPlatformUi::controllerLoadsItsLayoutOnce() {
    auto* c = new ProbeWindowController();
    QVERIFY(!c->isWindowLoaded());
    QWidget* w = c->window();
    QVERIFY(w);
    QCOMPARE(c->window(), w);
    QCOMPARE(c->loads, 1);
    QCOMPARE(w->windowTitle(), "Probe");
    QVERIFY(w->findChild<ColorWell*>("cwColor"));  // our own widgets load from layouts
    c->showWindow(nullptr);
    QTest::mouseClick(c->btnPing, Qt::LeftButton);
    QCOMPARE(c->pings, 1);
    c->close();
}

// A QPointer turns null when its object is deleted, which shows here that closing the window takes
// the controller with it.
void TestPlatformUi::windowOwnsItsController() {
    QPointer<ProbeWindowController> c = new ProbeWindowController();
    QPointer<QWidget> w = c->window();
    c->showWindow(nullptr);
    w->close();
    // Read directly after close(), so the controller must still exist at this point and have had
    // its hook called already.
    QCOMPARE(c->closes, 1);
    // The deletion may wait for the event loop, so this polls. By the time the window is gone the
    // controller must be gone too.
    QTRY_VERIFY(w.isNull());
    QVERIFY(c.isNull());
}

void TestPlatformUi::missingLayoutGivesNoWindow() {
    // The text must match exactly, and the test fails if the warning does not come.
    QTest::ignoreMessage(QtWarningMsg, "layout NoSuchWindowController not found");
    // No window comes into being that could own this controller, so the test owns it.
    auto c = std::make_unique<WindowController>("NoSuchWindowController");
    QVERIFY(!c->window());
    c->showWindow(nullptr);  // harmless
}

// The panel sends each colour only to the target set last, so a keeps its green when b takes over
// and turns blue. An untouched well is black.
void TestPlatformUi::colorPanelKeepsItsLastTarget() {
    ColorWell a;
    ColorWell b;
    ColorPanel* panel = ColorPanel::shared();
    panel->setTarget(&a, [&a](const QColor& c) { a.setColor(c); });
    panel->orderFront();
    QVERIFY(panel->isVisible());
    panel->setColor(Qt::red);
    panel->setColor(Qt::green);
    QCOMPARE(a.color(), QColor(Qt::green));
    QCOMPARE(b.color(), QColor(Qt::black));
    panel->setTarget(&b, [&b](const QColor& c) { b.setColor(c); });
    panel->setColor(Qt::blue);
    QCOMPARE(a.color(), QColor(Qt::green));
    QCOMPARE(b.color(), QColor(Qt::blue));
    // A well aims the panel at itself when clicked.
    QTest::mouseClick(&a, Qt::LeftButton);
    panel->setColor(Qt::yellow);
    QCOMPARE(a.color(), QColor(Qt::yellow));
    QCOMPARE(b.color(), QColor(Qt::blue));
    // The panel outlives this test while the wells and the lambdas' references to them do not, so
    // it has to let go of them.
    panel->setTarget(nullptr, nullptr);
}

void TestPlatformUi::colorPanelOutlivesItsTarget() {
    auto well = std::make_unique<ColorWell>();
    ColorWell* raw = well.get();
    // The first argument is the object whose life guards the callback. The lambda holds a bare
    // pointer, so the panel must skip the call once the well is deleted, yet still take the colour
    // itself.
    ColorPanel::shared()->setTarget(raw, [raw](const QColor& c) { raw->setColor(c); });
    well.reset();
    ColorPanel::shared()->setColor(Qt::red);  // the gone target is not called
    QCOMPARE(ColorPanel::shared()->color(), QColor(Qt::red));
}

void TestPlatformUi::scriptedDialogsAnswerFromTheirQueues() {
    // Creating the object is enough to make it the backend, and the answers then come from its
    // queue.
    ScriptedDialogs dialogs;
    QCOMPARE(Dialogs::backend(), &dialogs);
    dialogs.setNextOpenFile("/tmp/a.txt");
    const PanelResult first = Dialogs::runOpenPanel({false, {"txt"}});
    QCOMPARE(first.response, int(ModalResponseOK));
    QCOMPARE(first.path, "/tmp/a.txt");
    // The first call used up the queued file, so this one answers Cancel. It is recorded all the
    // same, hence two requests.
    QCOMPARE(Dialogs::runOpenPanel({}).response, int(ModalResponseCancel));  // nothing queued
    QCOMPARE(dialogs.openRequests.size(), 2);
    QCOMPARE(dialogs.openRequests.constFirst().allowedFileTypes, QStringList{"txt"});
    Dialogs::alert("提示", "保存完成");
    QCOMPARE(dialogs.alerts.size(), 1);
    QCOMPARE(dialogs.alerts.constFirst().information, "保存完成");
}

QTEST_MAIN(TestPlatformUi)
#include "tst_platformui.moc"
