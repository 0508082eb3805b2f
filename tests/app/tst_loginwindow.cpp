/*
 * Checks what a login attempt sends, what the window shows while the call runs and what each
 * outcome leaves behind. A test queues answers on one shared peer, types and clicks through
 * typeAndLogin(), then waits for the requests the peer recorded or the alerts the scripted dialogs
 * recorded. The peer lives for the whole run, because its address goes into the environment once;
 * its lists, the dialogs, the application state and the logged-in user are reset before each test.
 * Requests and replies travel through the event loop, hence the QTRY macros.
 */
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QtTest>

#include "AppDelegate.h"
#include "AppSingleton.h"
#include "Application.h"
#include "Dialogs.h"
#include "FakePeer.h"
#include "GuiTestMain.h"
#include "LoginDriver.h"
#include "LoginWindowController.h"
#include "MainInterface.h"
#include "TextTrim.h"

// The login window through its real controls, against a loopback login service.
class TestLoginWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void trimRule_data();
    void trimRule();
    void sendsTrimmedUserId();
    void refusedLoginShowsReasonAndKeepsFields();
    void everyClickSendsANewCall();
    void returnMovesOnThenLogsIn();
    void onlyTheCloseButtonShows();
    void closingBeforeAnyReplyEndsTheApplication();
    void successEndsTheModalLoopWithOk();
    void loginUnderWayShows();
    void refusalSelectsThePassword();
    // Last: its final row takes the peer down.
    void failureSaysWhatToDo_data();
    void failureSaysWhatToDo();

private:
    std::unique_ptr<FakePeer> m_peer;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
};

void TestLoginWindow::initTestCase() {
    m_peer = std::make_unique<FakePeer>();
    // Set before the first window exists, so that no login call is made without the peer's address
    // in place.
    qputenv("SCRIBORA_SERVICE_URL", m_peer->baseUrl().toUtf8());
}

void TestLoginWindow::init() {
    m_peer->requests.clear();
    m_peer->answers.clear();
    // Starts each test with an empty alert list. cleanup() has already destroyed the previous
    // object; without that, make_unique would build the new one while the old one still lived.
    m_dialogs = std::make_unique<ScriptedDialogs>();
    Application::shared()->resetForTesting();
    // An empty handler stands in for quitting, so a test can end the application, ask
    // isTerminated() and still leave the test process running.
    Application::shared()->setTerminateHandler([] {});
    AppSingleton::setLoginUser(nullptr);
}

void TestLoginWindow::cleanup() {
    // Comes first, so that calls still open are ended while their windows and the scripted dialogs
    // exist.
    settleNetwork();
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    m_dialogs.reset();
}

void TestLoginWindow::trimRule_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");
    QTest::newRow("ascii spaces") << "  u1  "
                                  << "u1";
    QTest::newRow("ideographic space") << QString::fromUtf16(u"\u3000u1\u3000") << "u1";
    QTest::newRow("tab and no-break space") << QString::fromUtf16(u"\t\u00A0u1\u2003") << "u1";
    QTest::newRow("inner spaces stay") << " zhang san "
                                       << "zhang san";
    // Line breaks are not trimmed, and no space stands outside them, so the text comes back whole.
    QTest::newRow("line breaks stay") << "\nu1\r"
                                      << "\nu1\r";
    QTest::newRow("only spaces") << QString::fromUtf16(u" \u3000\t") << "";
    // U+20000 takes two UTF-16 units, a surrogate pair. Only the spaces around it may go; the pair
    // must not be split or dropped.
    QTest::newRow("supplementary char kept")
        << QString::fromUtf16(u" \U00020000 ") << QString::fromUtf16(u"\U00020000");
}

void TestLoginWindow::trimRule() {
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    QCOMPARE(trimSpaces(typed), sent);
}

void TestLoginWindow::sendsTrimmedUserId() {
    auto* controller = new LoginWindowController();
    controller->showWindow(nullptr);
    // The two spaces and U+3000 in front and the U+3000 and space behind are cut, while the space
    // inside "u1 x" stays. The password follows the same rule: " p w" with its tab becomes "p w".
    typeAndLogin(controller->window(), QString::fromUtf16(u"  \u3000u1 x\u3000 "),
                 QString::fromUtf16(u" p w\t"));
    QTRY_COMPARE(m_peer->requests.size(), 1);
    const QJsonObject params = m_peer->requests.constFirst().params();
    QCOMPARE(params.value("Uid").toString(), "u1 x");
    QCOMPARE(params.value("Pwd").toString(), "p w");
    QCOMPARE(params.value("PlatformId").toInteger(), 1);
    QVERIFY(!params.value("DiskSn").toString().isEmpty());
    QCOMPARE(params.value("ClientVersion").toString(), "1.0.0");
}

void TestLoginWindow::refusedLoginShowsReasonAndKeepsFields() {
    // A refusal is an ordinary JSON reply with Exception set. Its ExceptionMessage becomes the
    // alert's information, under the fixed message that the login failed.
    m_peer->answerJson(R"({"Exception":true,"ExceptionMessage":"用户名或密码错误"})");
    auto* controller = new LoginWindowController();
    controller->showWindow(nullptr);
    typeAndLogin(controller->window(), "u1", "wrong");
    QTRY_COMPARE(m_dialogs->alerts.size(), 1);
    QCOMPARE(m_dialogs->alerts.constFirst().message, "登录失败");
    QCOMPARE(m_dialogs->alerts.constFirst().information, "用户名或密码错误");
    QVERIFY(controller->window()->isVisible());
    QCOMPARE(controller->txtUid->text(), "u1");
    QCOMPARE(controller->txtPwd->text(), "wrong");
    QVERIFY(!AppSingleton::loginUser());
}

void TestLoginWindow::everyClickSendsANewCall() {
    auto* controller = new LoginWindowController();
    controller->showWindow(nullptr);
    QWidget* w = controller->window();
    // Empty fields are sent too. The test waits for nothing between the clicks, so both calls must
    // go out whether or not the first has been answered.
    typeAndLogin(w, "", "");
    typeAndLogin(w, "", "");
    QTRY_COMPARE(m_peer->requests.size(), 2);
    QVERIFY(controller->btnLogin->isEnabled());
}

void TestLoginWindow::returnMovesOnThenLogsIn() {
    auto* controller = new LoginWindowController();
    controller->showWindow(nullptr);
    // Key focus needs an active window; without this wait the hasFocus() check below could fail
    // for reasons outside the controller.
    QVERIFY(QTest::qWaitForWindowActive(controller->window()));
    controller->txtUid->setFocus();
    QTest::keyClicks(controller->txtUid, "u1");
    QTest::keyClick(controller->txtUid, Qt::Key_Return);
    QTRY_VERIFY(controller->txtPwd->hasFocus());
    // Gives a request sent too early time to arrive. Comparing at once would find 0 even if Return
    // had already started the login.
    QTest::qWait(50);
    QCOMPARE(m_peer->requests.size(), 0);  // not yet: the password is still to come
    QTest::keyClicks(controller->txtPwd, "pw");
    QTest::keyClick(controller->txtPwd, Qt::Key_Return);
    QTRY_COMPARE(m_peer->requests.size(), 1);
    QCOMPARE(m_peer->requests.constFirst().params().value("Pwd").toString(), "pw");
}

void TestLoginWindow::onlyTheCloseButtonShows() {
    auto* controller = new LoginWindowController();
    const Qt::WindowFlags flags = controller->window()->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    // CustomizeWindowHint turns off the default title bar hints, so the window gets just the
    // buttons it asks for.
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    controller->close();
}

void TestLoginWindow::closingBeforeAnyReplyEndsTheApplication() {
    m_peer->answerNever();
    // The success reply that would come late must not matter any more.
    std::unique_ptr<QMainWindow> main(loadMainInterface());
    AppDelegate delegate(main.get());
    bool clicked = false;
    // Has to be arranged before applicationDidFinishLaunching(), which does not return until the
    // login window is done. The clicked flag proves that these steps ran at all.
    whenLoginWindowShows([&](QWidget* w) {
        typeAndLogin(w, "u1", "pw");
        clicked = true;
        w->close();
    });
    delegate.applicationDidFinishLaunching();
    QVERIFY(clicked);
    QTRY_COMPARE(m_peer->requests.size(), 1);  // the call did go out; its answer never comes
    QVERIFY(Application::shared()->isTerminated());
    QVERIFY(!AppSingleton::loginUser());
    for (QAction* top : main->menuBar()->actions())
        if (top->menu())
            for (QAction* entry : top->menu()->actions())
                if (!entry->objectName().isEmpty()) QVERIFY(!entry->isEnabled());
    QVERIFY(!main->isVisible());
}

void TestLoginWindow::successEndsTheModalLoopWithOk() {
    m_peer->answerJson(
        R"({"Exception":false,"Uid":"u1","Name":"张三","FuncMenus":["TextManager"]})");
    auto* controller = new LoginWindowController();
    // The window is destroyed after its close, so it is watched through a QPointer rather than a
    // raw pointer.
    QPointer<QWidget> window = controller->window();
    whenLoginWindowShows([](QWidget* w) { typeAndLogin(w, "u1", "pw"); });
    const int result = Application::shared()->runModalForWindow(window);
    // A successful login ends the loop with 1 but leaves the window in existence; the test closes
    // it itself further down.
    QCOMPARE(result, 1);
    QCOMPARE(m_peer->requests.size(), 1);
    QVERIFY(AppSingleton::loginUser());
    QCOMPARE(AppSingleton::loginUser()->Name(), "张三");
    QVERIFY(m_dialogs->alerts.isEmpty());
    window->close();
    QTRY_VERIFY(window.isNull());  // the window takes its controller with it
}

void TestLoginWindow::loginUnderWayShows() {
    // Answers are used in the order they are queued: the first call hangs, the second is refused.
    // After the second click two logins are under way; the refusal brings the count to 1, so the
    // busy text has to stay.
    m_peer->answerNever();
    m_peer->answerJson(R"({"Exception":true,"ExceptionMessage":"用户名或密码错误"})");
    auto* controller = new LoginWindowController();
    controller->showWindow(nullptr);
    auto* status = controller->window()->findChild<QLabel*>("lblStatus");
    QVERIFY(status);
    QVERIFY(status->text().isEmpty());
    typeAndLogin(controller->window(), "u1", "pw");
    QTRY_COMPARE(m_peer->requests.size(), 1);
    QCOMPARE(status->text(), u"正在登录…"_qs);
    QCOMPARE(controller->window()->cursor().shape(), Qt::BusyCursor);
    // Each click still sends its call; the window stays busy until every call has answered.
    typeAndLogin(controller->window(), "u1", "pw");
    QTRY_COMPARE(m_dialogs->alerts.size(), 1);
    QCOMPARE(controller->loginsUnderWay(), 1);
    QCOMPARE(status->text(), u"正在登录…"_qs);
    // Ends the hanging call, which takes the count from 1 to 0 and lets the window leave its busy
    // state.
    settleNetwork();
    QTRY_COMPARE(controller->loginsUnderWay(), 0);
    QVERIFY(status->text().isEmpty());
    QCOMPARE(controller->window()->cursor().shape(), Qt::ArrowCursor);
}

void TestLoginWindow::refusalSelectsThePassword() {
    m_peer->answerJson(R"({"Exception":true,"ExceptionMessage":"用户名或密码错误"})");
    auto* controller = new LoginWindowController();
    controller->showWindow(nullptr);
    typeAndLogin(controller->window(), "u1", "wrong");
    QTRY_COMPARE(m_dialogs->alerts.size(), 1);
    // The whole refused password is selected, so the next typing replaces it.
    QCOMPARE(controller->txtPwd->selectedText(), u"wrong"_qs);
    QVERIFY(!controller->txtUid->hasSelectedText());
}

void TestLoginWindow::failureSaysWhatToDo_data() {
    QTest::addColumn<bool>("peerDown");
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<QString>("detail");
    QTest::newRow("time-out") << false << u"服务器无响应"_qs << u"请求超时"_qs;
    // The port can be read here because Qt Test runs initTestCase(), which creates the peer,
    // before it calls a data function.
    QTest::newRow("no connection")
        << true
        << QStringLiteral("无法连接到服务器（127.0.0.1:%1），请检查网络或联系管理员")
               .arg(m_peer->port())
        << u"无法连接服务器："_qs;
}

void TestLoginWindow::failureSaysWhatToDo() {
    QFETCH(bool, peerDown);
    QFETCH(QString, sentence);
    QFETCH(QString, detail);
    const int timeout = BaseClient::timeoutMs();
    // 300 ms lets the time-out row finish well within the five seconds that QTRY_COMPARE waits by
    // default.
    BaseClient::setTimeoutMs(300);
    if (peerDown)
        m_peer->stopListening();
    else
        m_peer->answerNever();
    auto* controller = new LoginWindowController();
    controller->showWindow(nullptr);
    typeAndLogin(controller->window(), "u1", "pw");
    QTRY_COMPARE(m_dialogs->alerts.size(), 1);
    BaseClient::setTimeoutMs(timeout);
    const ScriptedDialogs::Alert alert = m_dialogs->alerts.constFirst();
    QCOMPARE(alert.message, u"登录失败"_qs);
    // The information has the advice for the user on its first line and the technical detail on
    // its last.
    const QStringList lines = alert.information.split(u'\n');
    QCOMPARE(lines.constFirst(), sentence);
    // Only the start is compared: in the no-connection row the expected detail ends in a colon,
    // and the text after it is left open.
    QVERIFY2(lines.constLast().startsWith(detail), qPrintable(alert.information));
}

SCRIBORA_GUI_TEST_MAIN(TestLoginWindow)
#include "tst_loginwindow.moc"
