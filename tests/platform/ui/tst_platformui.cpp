/*
 * Drives the shared Application, window controllers, ColorPanel, Dialogs and FormControls through
 * their public calls and checks the state they leave. The modal tests queue their stops as zero
 * timers before entering the blocking loop, so the stops run inside it. The controller tests load
 * one probe layout through two small subclasses that record what the base class calls. init()
 * resets the shared Application before each case, while tests that aim the shared ColorPanel at
 * wells on the stack clear its target before returning.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "Application.h"
#include "ColorPanel.h"
#include "ColorWell.h"
#include "Dialogs.h"
#include "FormControls.h"
#include "WindowController.h"

namespace {

// Counts the calls its base class makes. The string given to the base names the layout to load,
// and the strict probe below uses the same one.
class ProbeWindowController : public WindowController {
public:
    ProbeWindowController() : WindowController("ProbeWindowController") {}
    int loads = 0;
    int closes = 0;
    int pings = 0;
    // Null until windowDidLoad() has run, so a test must call window() before it uses the button.
    QPushButton* btnPing = nullptr;

protected:
    // Runs inside the first window() call, once the layout's widgets exist. Passing this as the
    // connection's context ends the connection with the controller, so the lambda cannot count
    // into a deleted object.
    void windowDidLoad() override {
        ++loads;
        btnPing = control<QPushButton>("btnPing");
        connect(btnPing, &QPushButton::clicked, this, [this] { ++pings; });
    }
    void windowWillClose() override { ++closes; }
};

// Asks for controls the probe layout lacks or holds with another class.
class StrictProbeWindowController : public WindowController {
public:
    explicit StrictProbeWindowController(QStringList wanted)
        : WindowController("ProbeWindowController"), m_wanted(std::move(wanted)) {}
    // Stays false when a lookup fails, which shows that windowDidLoad() left before the code that
    // would rely on the controls.
    bool reachedPastTheLookups = false;

protected:
    // Makes all the lookups before looking at the outcome, so one load gathers every fault and not
    // just the first. The returned pointers are dropped because only the recorded faults matter
    // here.
    void windowDidLoad() override {
        // "ColorWell:name" or "QPushButton:name".
        for (const QString& wanted : m_wanted) {
            // Takes what follows the first colon: "ColorWell:cwColor" gives "cwColor". The named
            // array keeps the bytes alive for the constData() pointer passed below.
            const QByteArray name = wanted.section(':', 1).toLatin1();
            if (wanted.startsWith("ColorWell:"))
                checkedControl<ColorWell>(name.constData());
            else
                checkedControl<QPushButton>(name.constData());
        }
        if (hasControlFaults()) return;
        reachedPastTheLookups = true;
    }

private:
    QStringList m_wanted;
};

}  // namespace

// The desktop-platform stand-in: modal sessions, window controllers, the colour panel, dialogs.
class TestPlatformUi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls this before each test function and before each row of a data-driven one, so a
    // stop or termination in one case does not carry over to the next.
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
    void checkedControlsFailAtLoad_data();
    void checkedControlsFailAtLoad();
    void colorPanelKeepsItsLastTarget();
    void colorPanelOutlivesItsTarget();
    void scriptedDialogsAnswerFromTheirQueues();
    void colorWellReportsOnlyTheUsersPicks();
    void checkBoxStates_data();
    void checkBoxStates();
    void fixedComboValues_data();
    void fixedComboValues();
    void listComboKeepsItsText();
};

// The code column is both the argument of the stop and the expected result. For the plain stop it
// is only the expected result, since stopModal() takes no code.
void TestPlatformUi::modalLoopAnswersTheStopCode_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("plainStop");
    QTest::newRow("OK") << 1 << false;
    QTest::newRow("other code") << 7 << false;
    QTest::newRow("plain stop") << int(Application::ModalResponseStop) << true;
}

// runModalForWindow() blocks until something stops it, so the stop has to be queued first. The
// zero timer fires once the loop is running, when the window must already be visible and modal.
void TestPlatformUi::modalLoopAnswersTheStopCode() {
    QFETCH(int, code);
    QFETCH(bool, plainStop);
    QWidget window;
    QTimer::singleShot(0, this, [&] {
        QVERIFY(window.isVisible());
        QVERIFY(window.isModal());
        plainStop ? Application::shared()->stopModal()
                  : Application::shared()->stopModalWithCode(code);
    });
    const int result = Application::shared()->runModalForWindow(&window);
    QCOMPARE(result, code);
    QVERIFY(!Application::shared()->isModalRunning());
    // A plain stop must never read as the OK of a login.
    if (plainStop) QVERIFY(result != int(ModalResponseOK));
}

// Stops made with no loop running must not be remembered. If the first one were, the loop below
// would return 1 at once and not the 3 its own timer sends.
void TestPlatformUi::stopWithoutALoopDoesNothing() {
    Application::shared()->stopModalWithCode(ModalResponseOK);
    Application::shared()->stopModal();
    QWidget window;
    QTimer::singleShot(0, this, [] { Application::shared()->stopModalWithCode(3); });
    QCOMPARE(Application::shared()->runModalForWindow(&window), 3);
}

// The outer loop runs the lambda, which queues a stop and then blocks in the inner loop. That
// stop, 2, ends only the inner loop. Control returns to the lambda, whose own stop then ends the
// outer loop with 1.
void TestPlatformUi::nestedLoopsStopInnermostFirst() {
    QWidget outer;
    QWidget inner;
    int innerCode = 0;
    QTimer::singleShot(0, this, [&] {
        QTimer::singleShot(0, this, [] { Application::shared()->stopModalWithCode(2); });
        innerCode = Application::shared()->runModalForWindow(&inner);
        Application::shared()->stopModalWithCode(ModalResponseOK);
    });
    QCOMPARE(Application::shared()->runModalForWindow(&outer), 1);
    QCOMPARE(innerCode, 2);
}

// Both stops run in one timer callback, before the loop can return. The result must stay 1, the
// code of the first, and not become that of the plain stop.
void TestPlatformUi::theFirstStopOfALoopHolds() {
    // A successful login's OK and the window's close can land in the same pass.
    QWidget window;
    QTimer::singleShot(0, this, [] {
        Application::shared()->stopModalWithCode(ModalResponseOK);
        Application::shared()->stopModal();
    });
    QCOMPARE(Application::shared()->runModalForWindow(&window), 1);
}

// The handler only counts, so terminate() returns here and the checks can follow. Handler and
// signal must each fire once for the one call.
void TestPlatformUi::terminateRunsTheHandler() {
    int handled = 0;
    Application::shared()->setTerminateHandler([&] { ++handled; });
    QSignalSpy spy(Application::shared(), &Application::willTerminate);
    Application::shared()->terminate(this);
    QCOMPARE(handled, 1);
    QCOMPARE(spy.size(), 1);
    QVERIFY(Application::shared()->isTerminated());
}

// The layout loads on the first window() call, not in the constructor. The second call must return
// the same widget without another windowDidLoad(), so loads stays at 1. The controller is not
// deleted here, because closing its window disposes of both.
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

// The QPointers turn null when their objects are deleted, which makes the ownership visible.
// windowWillClose() has run by the time close() returns, but the deletion may come later.
void TestPlatformUi::windowOwnsItsController() {
    QPointer<ProbeWindowController> c = new ProbeWindowController();
    QPointer<QWidget> w = c->window();
    c->showWindow(nullptr);
    w->close();
    QCOMPARE(c->closes, 1);
    // Keeps processing events until the window is deleted. The controller must be gone by then
    // too.
    QTRY_VERIFY(w.isNull());
    QVERIFY(c.isNull());
}

void TestPlatformUi::missingLayoutGivesNoWindow() {
    // The expected warning has to be announced before window() emits it. QtTest also fails the
    // case if the message never comes.
    QTest::ignoreMessage(QtWarningMsg, "layout NoSuchWindowController not found");
    // Without a window nothing takes ownership of the controller, so the test holds it itself.
    auto c = std::make_unique<WindowController>("NoSuchWindowController");
    QVERIFY(!c->window());
    c->showWindow(nullptr);  // harmless
}

// Each fault reads "name (Class)", with " of another class" added when the name exists but the
// type does not fit. Faults are expected in the order of the lookups.
void TestPlatformUi::checkedControlsFailAtLoad_data() {
    QTest::addColumn<QStringList>("wanted");
    QTest::addColumn<QStringList>("faults");
    QTest::newRow("all there") << QStringList{"QPushButton:btnPing", "ColorWell:cwColor"}
                               << QStringList{};
    // A ColorWell is a QPushButton, so asking for the base class passes.
    QTest::newRow("base class") << QStringList{"QPushButton:cwColor"} << QStringList{};
    QTest::newRow("missing") << QStringList{"QPushButton:btnPing", "QPushButton:btnGone"}
                             << QStringList{"btnGone (QPushButton)"};
    QTest::newRow("wrong class") << QStringList{"ColorWell:btnPing", "ColorWell:cwGone"}
                                 << QStringList{"btnPing (ColorWell) of another class",
                                                "cwGone (ColorWell)"};
}

// An empty fault list must go with a window, a loaded state and a finished windowDidLoad(). A
// single fault must turn all three around, so a caller gets a null window and not a partly wired
// one.
void TestPlatformUi::checkedControlsFailAtLoad() {
    QFETCH(QStringList, wanted);
    QFETCH(QStringList, faults);
    if (!faults.isEmpty())
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression("layout ProbeWindowController lacks controls"));
    StrictProbeWindowController c(wanted);
    QWidget* w = c.window();
    QCOMPARE(c.controlFaults(), faults);
    QCOMPARE(w != nullptr, faults.isEmpty());
    QCOMPARE(c.reachedPastTheLookups, faults.isEmpty());
    QCOMPARE(c.isWindowLoaded(), faults.isEmpty());
    if (w) {
        // The window owns the controller; hand it back before the stack one goes.
        c.setParent(nullptr);
        delete w;
    }
}

// The panel has one target at a time, and setTarget() replaces the one before. After the switch to
// b, blue reaches only b and a keeps its green. A click on a then switches the target back.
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
    // The callbacks refer to wells on this stack, so the target is cleared before they go out of
    // scope.
    panel->setTarget(nullptr, nullptr);
}

// The callback holds a raw pointer, so calling it after reset() would touch freed memory. The
// panel must notice that the target is gone and still keep the new colour as its own.
void TestPlatformUi::colorPanelOutlivesItsTarget() {
    auto well = std::make_unique<ColorWell>();
    ColorWell* raw = well.get();
    ColorPanel::shared()->setTarget(raw, [raw](const QColor& c) { raw->setColor(c); });
    well.reset();
    ColorPanel::shared()->setColor(Qt::red);  // the gone target is not called
    QCOMPARE(ColorPanel::shared()->color(), QColor(Qt::red));
}

// Constructing the object makes it the Dialogs backend. One queued path answers one open panel,
// and the next call finds the queue empty and gets Cancel. Both requests are recorded, whatever
// the answer.
void TestPlatformUi::scriptedDialogsAnswerFromTheirQueues() {
    ScriptedDialogs dialogs;
    QCOMPARE(Dialogs::backend(), &dialogs);
    dialogs.setNextOpenFile("/tmp/a.txt");
    const PanelResult first = Dialogs::runOpenPanel({false, {"txt"}});
    QCOMPARE(first.response, int(ModalResponseOK));
    QCOMPARE(first.path, "/tmp/a.txt");
    QCOMPARE(Dialogs::runOpenPanel({}).response, int(ModalResponseCancel));  // nothing queued
    QCOMPARE(dialogs.openRequests.size(), 2);
    QCOMPARE(dialogs.openRequests.constFirst().allowedFileTypes, QStringList{"txt"});
    Dialogs::alert("提示", "保存完成");
    QCOMPARE(dialogs.alerts.size(), 1);
    QCOMPARE(dialogs.alerts.constFirst().information, "保存完成");
}

// setColor() on the well changes it silently, while a colour arriving from the panel also emits
// colorPicked. Without that difference, filling a form would look like an edit by the user.
void TestPlatformUi::colorWellReportsOnlyTheUsersPicks() {
    ColorWell well;
    QSignalSpy picks(&well, &ColorWell::colorPicked);
    well.setColor(Qt::red);  // code filling a form
    QCOMPARE(well.color(), QColor(Qt::red));
    QCOMPARE(picks.size(), 0);
    QTest::mouseClick(&well, Qt::LeftButton);  // aims the panel at the well
    ColorPanel::shared()->setColor(Qt::blue);  // the user picks in the panel
    QCOMPARE(well.color(), QColor(Qt::blue));
    QCOMPARE(picks.size(), 1);
    QCOMPARE(picks.at(0).at(0).value<QColor>(), QColor(Qt::blue));
    ColorPanel::shared()->setTarget(nullptr, nullptr);
}

void TestPlatformUi::checkBoxStates_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("qtState");
    QTest::newRow("on") << int(FormControls::On) << int(Qt::Checked);
    QTest::newRow("off") << int(FormControls::Off) << int(Qt::Unchecked);
    QTest::newRow("mixed") << int(FormControls::Mixed) << int(Qt::PartiallyChecked);
}

// Checks both directions, from the stored number to the Qt state and back, so that reading an
// untouched box gives the value it was filled with.
void TestPlatformUi::checkBoxStates() {
    QFETCH(int, state);
    QFETCH(int, qtState);
    QCheckBox box;
    FormControls::setCheckBoxState(&box, state);
    QCOMPARE(int(box.checkState()), qtState);
    QCOMPARE(FormControls::checkBoxState(&box), state);
}

// Four entries make 0 to 3 valid indexes, and -1 means no choice. Other values select nothing but
// must survive: 7 gives index -1, shows "7" and is read back as 7.
void TestPlatformUi::fixedComboValues_data() {
    QTest::addColumn<qint64>("value");
    QTest::addColumn<int>("currentIndex");
    QTest::addColumn<QString>("shown");
    QTest::newRow("first") << qint64(0) << 0 << "上";
    QTest::newRow("last") << qint64(3) << 3 << "右";
    QTest::newRow("none") << qint64(-1) << -1 << "";
    QTest::newRow("past the end") << qint64(7) << -1 << "7";
    QTest::newRow("negative") << qint64(-2) << -1 << "-2";
    QTest::newRow("second") << qint64(1) << 1 << "下";
}

void TestPlatformUi::fixedComboValues() {
    QFETCH(qint64, value);
    QFETCH(int, currentIndex);
    QFETCH(QString, shown);
    QComboBox combo;
    combo.addItems({"上", "下", "左", "右"});
    // Adding items to an empty combo box selects the first one, so the choice is cleared
    // explicitly.
    combo.setCurrentIndex(-1);
    QCOMPARE(FormControls::comboIndex(&combo), qint64(-1));  // nothing chosen yet
    // Larger than 32 bits can hold, so it also needs the qint64 path. The next call must remove
    // every trace of it, including the placeholder in the "none" row.
    FormControls::setComboIndex(&combo, 5000000000LL);       // an earlier unmatched value goes
    FormControls::setComboIndex(&combo, value);
    QCOMPARE(combo.currentIndex(), currentIndex);
    QCOMPARE(FormControls::comboIndex(&combo), value);
    QCOMPARE(currentIndex >= 0 ? combo.currentText() : combo.placeholderText(), shown);
    combo.setCurrentIndex(2);  // the user's choice wins over an unmatched value
    QCOMPARE(FormControls::comboIndex(&combo), qint64(2));
}

// The text counts for more than the list: replacing the entries must not change it or select
// anything. Even when the new list contains the text, the index stays -1. Only setComboText() with
// a listed text selects its entry.
void TestPlatformUi::listComboKeepsItsText() {
    QComboBox combo;
    combo.setEditable(true);
    FormControls::setComboText(&combo, "思源宋体");  // before the list has come
    QCOMPARE(FormControls::comboText(&combo), "思源宋体");
    QCOMPARE(combo.currentIndex(), -1);
    FormControls::replaceComboEntries(&combo, {"Noto Sans CJK SC", "思源宋体"});
    QCOMPARE(combo.count(), 2);
    QCOMPARE(combo.currentIndex(), -1);
    QCOMPARE(FormControls::comboText(&combo), "思源宋体");
    FormControls::setComboText(&combo, "Noto Sans CJK SC");
    QCOMPARE(combo.currentIndex(), 0);
    FormControls::replaceComboEntries(&combo, {"A", "B", "C"});
    QCOMPARE(combo.count(), 3);  // replaced, not added to
    QCOMPARE(combo.currentIndex(), -1);
    QCOMPARE(FormControls::comboText(&combo), "Noto Sans CJK SC");
}

// Creates the QApplication that widgets need. The moc file is included below because the Q_OBJECT
// class is defined in this source file.
QTEST_MAIN(TestPlatformUi)
#include "tst_platformui.moc"
