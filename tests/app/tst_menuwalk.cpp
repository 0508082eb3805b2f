/*
 * Logs in against a scripted service and checks which menu entries become live, what they open and
 * what a logout undoes. loginWith() queues a reply, arranges the typing and starts the delegate;
 * the tests then read the menu through enabledEntries() or entry() and trigger its actions
 * directly. A hand-built menu tests the matching rules, while the loaded main interface shows that
 * the real menu and home buttons follow them. The peer hands out its answers in the order they
 * were queued, so a test must know which calls come before the one it wants answered.
 */
#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <QtTest>

#include "AppDelegate.h"
#include "AppSingleton.h"
#include "Application.h"
#include "Dialogs.h"
#include "FakePeer.h"
#include "GuiTestMain.h"
#include "LoginDriver.h"
#include "MainInterface.h"
#include "ManuScriptGenWindowController.h"
#include "TextManagerWindowController.h"

// After a login the delegate enables exactly the user's entries, and only at the second level.
class TestMenuWalk : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void enablesExactlyTheUsersEntries_data();
    void enablesExactlyTheUsersEntries();
    void theShippedMenuFollowsTheUser();
    void noMainMenuKeepsRunning();
    void unknownIdentifierIsEnabledButInert();
    void eachChoiceOpensANewWindow();
    void homeButtonsFollowTheMenu_data();
    void homeButtonsFollowTheMenu();
    void toolShortcuts();
    void aboutNamesVersionServiceAndQt();
    void logoutClosesToolsAndLogsInAgain();

private:
    void loginWith(AppDelegate& delegate, const QByteArray& reply);
    std::unique_ptr<FakePeer> m_peer;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
};

namespace {

// A menu with traps: a tool identifier at the top level and one a level too deep.
std::unique_ptr<QMainWindow> trickyMainWindow() {
    // The window owns its menus and actions through Qt's parent links, so the returned pointer
    // frees them all. Each action that could be matched starts disabled; whatever is enabled later
    // was enabled by the delegate.
    auto main = std::make_unique<QMainWindow>();
    QMenuBar* bar = main->menuBar();
    // Sits directly on the bar and has no submenu. It has to stay disabled even for a user who has
    // TextManager.
    QAction* topLevel = bar->addAction("顶层");
    topLevel->setObjectName("TextManager");
    topLevel->setEnabled(false);
    QMenu* tools = bar->addMenu("工具");
    // The only entries a login may enable. Reports has no tool window behind it and serves the
    // test of unknown identifiers.
    for (const char* id : {"TextManager", "ManuScriptGen", "PersonnelAssignment", "Reports"}) {
        QAction* a = tools->addAction(id);
        a->setObjectName(id);
        a->setEnabled(false);
    }
    // Has no object name, so no identifier can match it and enabledEntries() leaves it out.
    QAction* plain = tools->addAction("无标识");
    plain->setEnabled(false);
    QMenu* more = tools->addMenu("更多");
    QAction* deep = more->addAction("深层");
    deep->setObjectName("ManuScriptGen");
    deep->setEnabled(false);
    QAction* deepTools = more->addAction("深层工具");
    deepTools->setObjectName("TextManager");
    deepTools->setEnabled(false);
    return main;
}

// "level/identifier" of every enabled entry that has an identifier, in menu order.
QStringList enabledEntries(QMainWindow* main) {
    // The level prefix tells namesakes apart. For a user with TextManager the hand-built menu must
    // give just "2/TextManager"; enabling by name at every level would give "1/TextManager",
    // "2/TextManager" and "3/TextManager".
    QStringList out;
    for (QAction* top : main->menuBar()->actions()) {
        if (!top->objectName().isEmpty() && top->isEnabled()) out << "1/" + top->objectName();
        if (!top->menu()) continue;
        for (QAction* entry : top->menu()->actions()) {
            if (!entry->objectName().isEmpty() && entry->isEnabled())
                out << "2/" + entry->objectName();
            if (!entry->menu()) continue;
            for (QAction* deep : entry->menu()->actions())
                if (!deep->objectName().isEmpty() && deep->isEnabled())
                    out << "3/" + deep->objectName();
        }
    }
    return out;
}

// Returns the first second-level match and passes over namesakes on the bar or in deeper menus.
// The comparison is exact. Callers use the result without a null check, so they must ask for
// identifiers the menu really holds.
QAction* entry(QMainWindow* main, const QString& identifier) {
    for (QAction* top : main->menuBar()->actions())
        if (top->menu())
            for (QAction* a : top->menu()->actions())
                if (a->objectName() == identifier) return a;
    return nullptr;
}

// Counts the main window as well when it is showing, so the result is only useful against an
// earlier count.
int visibleWindows() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) ++n;
    return n;
}

// Counts the open windows of one kind by object name, which keeps the home window and other tools
// out of the number.
int visibleWindows(const QString& objectName) {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == objectName && w->isVisible()) ++n;
    return n;
}

}  // namespace

void TestMenuWalk::initTestCase() {
    m_peer = std::make_unique<FakePeer>();
    qputenv("SCRIBORA_SERVICE_URL", m_peer->baseUrl().toUtf8());
}

void TestMenuWalk::init() {
    m_peer->answers.clear();
    m_dialogs = std::make_unique<ScriptedDialogs>();
    Application::shared()->resetForTesting();
    // Keeps the test process alive if the delegate ends the application; loginWith() checks
    // afterwards that this did not happen.
    Application::shared()->setTerminateHandler([] {});
    AppSingleton::setLoginUser(nullptr);
}

void TestMenuWalk::cleanup() {
    // Open calls are ended first, while the windows that made them are still there.
    settleNetwork();
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    // Runs pending events, deferred deletions included, so closed windows are gone before the
    // dialogs are taken away and the next test counts windows.
    QTest::qWait(0);
    m_dialogs.reset();
}

void TestMenuWalk::loginWith(AppDelegate& delegate, const QByteArray& reply) {
    // The reply and the typing must both be ready before the delegate starts, because
    // applicationDidFinishLaunching() keeps control until the login window has finished.
    m_peer->answerJson(reply);
    whenLoginWindowShows([](QWidget* w) { typeAndLogin(w, "u1", "pw"); });
    delegate.applicationDidFinishLaunching();
    QVERIFY(!Application::shared()->isTerminated());
    QVERIFY(AppSingleton::loginUser());
}

void TestMenuWalk::enablesExactlyTheUsersEntries_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("enabled");
    QTest::newRow("two tools") << QByteArray(R"({"FuncMenus":["TextManager","ManuScriptGen"]})")
                               << QStringList{"2/TextManager", "2/ManuScriptGen"};
    // The reply names PersonnelAssignment first, but the expected list follows the menu, since
    // enabledEntries() walks it in that order.
    QTest::newRow("all three")
        << QByteArray(R"({"FuncMenus":["PersonnelAssignment","TextManager","ManuScriptGen"]})")
        << QStringList{"2/TextManager", "2/ManuScriptGen", "2/PersonnelAssignment"};
    // Identifiers are matched by exact case, so neither spelling enables anything.
    QTest::newRow("letter case differs")
        << QByteArray(R"({"FuncMenus":["textmanager","MANUSCRIPTGEN"]})") << QStringList{};
    QTest::newRow("empty FuncMenus") << QByteArray(R"({"FuncMenus":[]})") << QStringList{};
    // A missing member counts as an empty list: the login succeeds and no entry becomes live.
    QTest::newRow("no FuncMenus member") << QByteArray(R"({"Name":"x"})") << QStringList{};
    // Enabling goes by object name alone, so an entry without a tool window behind it becomes live
    // too.
    QTest::newRow("unknown identifier")
        << QByteArray(R"({"FuncMenus":["Reports"]})") << QStringList{"2/Reports"};
    // The trailing space is not trimmed, so "TextManager " matches no entry.
    QTest::newRow("identifier with a space")
        << QByteArray(R"({"FuncMenus":["TextManager "]})") << QStringList{};
}

void TestMenuWalk::enablesExactlyTheUsersEntries() {
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, enabled);
    // Declared before the delegate, which receives a raw pointer to it, and therefore destroyed
    // after it.
    auto main = trickyMainWindow();
    AppDelegate delegate(main.get());
    loginWith(delegate, reply);
    QCOMPARE(enabledEntries(main.get()), enabled);
}

void TestMenuWalk::theShippedMenuFollowsTheUser() {
    std::unique_ptr<QMainWindow> main(loadMainInterface());
    QVERIFY(main);
    // The loaded menu starts with its named entries disabled, so what is live after the login
    // comes from the reply.
    QCOMPARE(enabledEntries(main.get()), QStringList{});
    AppDelegate delegate(main.get());
    loginWith(delegate, R"({"Name":"张三","FuncMenus":["TextManager"]})");
    QCOMPARE(enabledEntries(main.get()), QStringList{"2/TextManager"});
    QVERIFY(main->isVisible());
    QVERIFY(main->windowTitle().contains("张三"));
    QVERIFY(!entry(main.get(), "ManuScriptGen")->isEnabled());
    QVERIFY(!entry(main.get(), "PersonnelAssignment")->isEnabled());
}

void TestMenuWalk::noMainMenuKeepsRunning() {
    // Without a main window there is no menu to enable, yet the login must still complete and the
    // user's FuncMenus must be kept.
    AppDelegate delegate(nullptr);
    QVERIFY(!delegate.mainMenu());
    loginWith(delegate, R"({"FuncMenus":["TextManager"]})");
    QCOMPARE(AppSingleton::loginUser()->FuncMenus(), QStringList{"TextManager"});
}

void TestMenuWalk::unknownIdentifierIsEnabledButInert() {
    auto main = trickyMainWindow();
    AppDelegate delegate(main.get());
    loginWith(delegate, R"({"FuncMenus":["Reports"]})");
    // Taken after the login, so a window shown by the login itself does not look like one opened
    // by the entry.
    const int before = visibleWindows();
    entry(main.get(), "Reports")->trigger();
    QTest::qWait(0);
    QCOMPARE(visibleWindows(), before);
    QVERIFY(!delegate.textManagerWindowController);
    QVERIFY(!delegate.manuScriptGenWindowController);
    QVERIFY(!delegate.personnelAssignmentWindowController);
    // A sender that is no menu entry does nothing either.
    delegate.menuItemClick(this);
    QCOMPARE(visibleWindows(), before);
}

void TestMenuWalk::eachChoiceOpensANewWindow() {
    std::unique_ptr<QMainWindow> main(loadMainInterface());
    AppDelegate delegate(main.get());
    loginWith(delegate, R"({"FuncMenus":["TextManager","ManuScriptGen","PersonnelAssignment"]})");

    entry(main.get(), "ManuScriptGen")->trigger();
    // The delegate's member names only the newest controller, and the next trigger replaces it.
    // The QPointer keeps hold of the first one and shows whether it was destroyed.
    QPointer<ManuScriptGenWindowController> first = delegate.manuScriptGenWindowController;
    QVERIFY(first);
    entry(main.get(), "ManuScriptGen")->trigger();
    QVERIFY(delegate.manuScriptGenWindowController);
    QVERIFY(delegate.manuScriptGenWindowController != first);
    QCOMPARE(visibleWindows("ManuScriptGenWindow"), 2);
    // The older window keeps its controller and stays open.
    QVERIFY(first);
    QVERIFY(first->window()->isVisible());
    QCOMPARE(first->window()->windowTitle(), "手写底板生成器");

    entry(main.get(), "TextManager")->trigger();
    QPointer<TextManagerWindowController> olderTools = delegate.textManagerWindowController;
    entry(main.get(), "TextManager")->trigger();
    QVERIFY(delegate.textManagerWindowController != olderTools);
    QCOMPARE(visibleWindows("TextManagerWindow"), 2);
    QVERIFY(olderTools && olderTools->window()->isVisible());
    // The window whose controller the delegate let go still answers its buttons.
    QTest::mouseClick(olderTools->btnCompare, Qt::LeftButton);
    // No files were chosen, so the compare button answers with the alert about incomplete files.
    // That alert shows the older controller still handles its clicks.
    QCOMPARE(m_dialogs->alerts.size(), 1);
    QCOMPARE(m_dialogs->alerts.constFirst().information, "比较文件不全");

    entry(main.get(), "PersonnelAssignment")->trigger();
    QVERIFY(delegate.personnelAssignmentWindowController);
    QCOMPARE(visibleWindows("PersonnelAssignmentWindow"), 1);

    // Closing the older window takes its controller with it; the newer one is untouched.
    first->close();
    // Waits because the deletion may be left to the event loop.
    QTRY_VERIFY(first.isNull());
    // The end of an older window must not clear the delegate's pointer to the newer controller.
    QVERIFY(delegate.manuScriptGenWindowController);
    QCOMPARE(visibleWindows("ManuScriptGenWindow"), 1);
}

namespace {

// Finds entries such as about and logout by their visible text, because they have no object name.
// The text must match exactly, so a changed label has to be changed in the tests too; without a
// match the result is null.
QAction* actionNamed(QMainWindow* main, const QString& text) {
    for (QAction* top : main->menuBar()->actions())
        if (top->menu())
            for (QAction* a : top->menu()->actions())
                if (a->text() == text) return a;
    return nullptr;
}

}  // namespace

void TestMenuWalk::homeButtonsFollowTheMenu_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("enabledButtons");
    QTest::newRow("full")
        << QByteArray(R"({"Name":"张三","Title":"字体设计师","Dept":"字库部",)"
                      R"("FuncMenus":["TextManager","ManuScriptGen","PersonnelAssignment"]})")
        << QStringList{"TextManager", "ManuScriptGen", "PersonnelAssignment"};
    QTest::newRow("restricted")
        << QByteArray(
               R"({"Name":"张三","Title":"字体设计师","Dept":"字库部","FuncMenus":["TextManager"]})")
        << QStringList{"TextManager"};
}

// The home window shows who is logged in and a button per tool; a button is live exactly when
// its menu entry is, and opens the window through that entry.
void TestMenuWalk::homeButtonsFollowTheMenu() {
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, enabledButtons);
    std::unique_ptr<QMainWindow> main(loadMainInterface());
    AppDelegate delegate(main.get());
    loginWith(delegate, reply);
    // The user's title and department appear in one label, joined by a middle dot.
    QCOMPARE(main->findChild<QLabel*>("lblUserName")->text(), u"当前用户：张三"_qs);
    QCOMPARE(main->findChild<QLabel*>("lblUserDetail")->text(), u"字体设计师 · 字库部"_qs);
    for (const char* id : {"TextManager", "ManuScriptGen", "PersonnelAssignment"}) {
        // Home buttons are found by "btnHome" plus the identifier, for example btnHomeTextManager,
        // so the object names in the layout must keep that form.
        auto* button = main->findChild<QToolButton*>(QStringLiteral("btnHome") + id);
        QVERIFY2(button, id);
        const bool allowed = enabledButtons.contains(QString::fromLatin1(id));
        QCOMPARE(button->isEnabled(), allowed);
        QCOMPARE(button->isEnabled(), entry(main.get(), id)->isEnabled());
        // Compares two truth values: the hint about missing rights must be there on a refused
        // button and must not be there on an allowed one.
        QCOMPARE(button->toolTip() == u"无权限，请联系管理员"_qs, !allowed);
        // The button text begins with the menu entry's text; more may follow it.
        QVERIFY(button->text().startsWith(entry(main.get(), id)->text()));
    }
    QTest::mouseClick(main->findChild<QToolButton*>("btnHomeTextManager"), Qt::LeftButton);
    // Both rows allow TextManager, so this click has to open a window in either case.
    QTRY_COMPARE(visibleWindows("TextManagerWindow"), 1);
    QVERIFY(delegate.textManagerWindowController);
    // A greyed button opens nothing.
    QTest::mouseClick(main->findChild<QToolButton*>("btnHomeManuScriptGen"), Qt::LeftButton);
    // The full row expects one window, the restricted row none.
    QCOMPARE(visibleWindows("ManuScriptGenWindow"),
             enabledButtons.contains("ManuScriptGen") ? 1 : 0);
}

void TestMenuWalk::toolShortcuts() {
    std::unique_ptr<QMainWindow> main(loadMainInterface());
    // Neither a login nor a delegate is needed, as the shortcuts come with the loaded menu.
    QCOMPARE(entry(main.get(), "TextManager")->shortcut(), QKeySequence("Ctrl+1"));
    QCOMPARE(entry(main.get(), "ManuScriptGen")->shortcut(), QKeySequence("Ctrl+2"));
}

void TestMenuWalk::aboutNamesVersionServiceAndQt() {
    std::unique_ptr<QMainWindow> main(loadMainInterface());
    AppDelegate delegate(main.get());
    QAction* about = actionNamed(main.get(), u"关于 Scribora"_qs);
    QVERIFY(about);
    QVERIFY(about->objectName().isEmpty());  // never taken for a tool entry
    // Nobody has logged in here, so the entry has to work as soon as the delegate exists.
    about->trigger();
    QCOMPARE(m_dialogs->alerts.size(), 1);
    QCOMPARE(m_dialogs->alerts.constFirst().icon, AlertIcon::About);  // no warning sign
    QCOMPARE(m_dialogs->alerts.constFirst().title, u"关于 Scribora"_qs);
    const QString text = m_dialogs->alerts.constFirst().information;
    // The version is fixed in this check, while the build that follows it is left open.
    QVERIFY2(text.contains(u"1.0.0 (build "_qs), qPrintable(text));
    QVERIFY2(text.contains(m_peer->baseUrl()), qPrintable(text));
    QVERIFY2(text.contains(QString::fromLatin1(qVersion())), qPrintable(text));
}

void TestMenuWalk::logoutClosesToolsAndLogsInAgain() {
    std::unique_ptr<QMainWindow> main(loadMainInterface());
    AppDelegate delegate(main.get());
    loginWith(
        delegate,
        R"({"Name":"张三","FuncMenus":["TextManager","ManuScriptGen","PersonnelAssignment"]})");
    entry(main.get(), "TextManager")->trigger();
    entry(main.get(), "ManuScriptGen")->trigger();
    entry(main.get(), "PersonnelAssignment")->trigger();
    QCOMPARE(visibleWindows("ManuScriptGenWindow"), 1);
    // The generator asks for its three lists at once; they must not take the answers below.
    const auto listCalls = [this] {
        return std::count_if(m_peer->requests.cbegin(), m_peer->requests.cend(), [](const auto& r) {
            return r.json().value("Method").toString().startsWith(u"GetTemplate"_qs);
        });
    };
    QTRY_COMPARE(listCalls(), 3);

    QAction* logout = actionNamed(main.get(), u"注销"_qs);
    QVERIFY(logout);
    QVERIFY(logout->objectName().isEmpty());
    // Emptied so that requests[0] and requests[1] below are the logout and the new login.
    m_peer->requests.clear();
    m_peer->answerJson(R"({})");  // to the logout
    m_peer->answerJson(R"({"Name":"李四","FuncMenus":["TextManager"]})");
    // Shows that the steps below really ran; if the login window never appeared, their checks
    // would be skipped without a sound.
    bool sawLogin = false;
    // Arranged before the logout is triggered, since the logout is what brings the login window
    // back. The checks run while that window is up, between the two sessions.
    whenLoginWindowShows([&](QWidget* w) {
        sawLogin = true;
        // Every tool window is gone and the home window is hidden while nobody is logged in.
        QCOMPARE(visibleWindows("TextManagerWindow"), 0);
        QCOMPARE(visibleWindows("ManuScriptGenWindow"), 0);
        QCOMPARE(visibleWindows("PersonnelAssignmentWindow"), 0);
        QVERIFY(!main->isVisible());
        QVERIFY(!AppSingleton::loginUser());
        QCOMPARE(enabledEntries(main.get()), QStringList{});
        typeAndLogin(w, "u2", "pw");
    });
    logout->trigger();
    QTRY_VERIFY(sawLogin);
    // There is no user between the sessions, so the null test has to come before the name is read.
    QTRY_VERIFY(AppSingleton::loginUser() && AppSingleton::loginUser()->Name() == u"李四"_qs);
    QTRY_VERIFY(main->isVisible());
    QVERIFY(!Application::shared()->isTerminated());
    // The first user had three entries. Two must be disabled again, which shows that rights do not
    // add up from one login to the next.
    QCOMPARE(enabledEntries(main.get()), QStringList{"2/TextManager"});
    QVERIFY(main->windowTitle().contains(u"李四"_qs));
    // The old session was ended at the service before the new login.
    QCOMPARE(m_peer->requests.size(), 2);
    QCOMPARE(m_peer->requests[0].json().value("Method").toString(), u"Logout"_qs);
    QCOMPARE(m_peer->requests[1].json().value("Method").toString(), u"Login"_qs);
    // The home button was live in the first session and must go grey together with its menu entry.
    QVERIFY(!main->findChild<QToolButton*>("btnHomeManuScriptGen")->isEnabled());
    // The entry answers once, not once per login.
    entry(main.get(), "TextManager")->trigger();
    // Two logins have passed through the same delegate; an entry connected anew at each of them
    // would open two windows here.
    QCOMPARE(visibleWindows("TextManagerWindow"), 1);
}

SCRIBORA_GUI_TEST_MAIN(TestMenuWalk)
#include "tst_menuwalk.moc"
