// The application against the real service: the login window, the template client and the
// template page in the web view.
#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include "AppDelegate.h"
#include "AppSingleton.h"
#include "Application.h"
#include "Dialogs.h"
#include "GuiTestMain.h"
#include "LoginDriver.h"
#include "MainInterface.h"
#include "ServiceProcess.h"
#include "TemplateManager.h"
#include "UserLoginManager.h"
#include "WebView.h"

namespace {

// Runs the application's login window, template client and web view against a live service process
// started for this run. Qt Test calls the slots in the order they are declared, and they build on
// each other: setup creates the account and publishes the service's address, the login slot opens
// the session that the later client calls use, and the upload slot stores the table that the last
// slot generates from. Asynchronous calls go through await, which spins the event loop so that
// each slot reads as straight-line code.
const QString kPassword = QStringLiteral("端到端 pw");

// Runs one asynchronous client call to its end and hands back what the handler received.
template <typename Record, typename Call>
std::shared_ptr<Record> await(Call call) {
    std::shared_ptr<Record> result;
    // A flag of its own rather than a test of result, so a null reply ends the wait at once.
    // Callers get null both for that and for a timeout, and check for it before using the record.
    bool done = false;
    call([&](std::shared_ptr<Record> reply) {
        result = reply;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 60000)) qWarning("service call timed out");
    return result;
}

// Looks one level below the menu bar and skips entries without an object name. The sorted result
// makes comparisons independent of menu order.
QStringList enabledToolEntries(QMainWindow* main) {
    QStringList out;
    for (QAction* top : main->menuBar()->actions())
        if (top->menu())
            for (QAction* a : top->menu()->actions())
                if (!a->objectName().isEmpty() && a->isEnabled()) out << a->objectName();
    out.sort();
    return out;
}

}  // namespace

// The Q_OBJECT here, in a .cpp file, is why tst_e2e.moc is included at the very end.
class EndToEndTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void loginWindowEnablesTheUsersMenus();
    void templateCatalogueFontsAndTables();
    void uploadThenFindTable();
    void generateTemplateAndViewIt();

private:
    std::unique_ptr<ServiceProcess> m_service;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    // Has no trailing slash, so the expected addresses below add their own "/templates/" or "/t/".
    QString m_baseUrl;
};

void EndToEndTest::initTestCase() {
    m_service = std::make_unique<ServiceProcess>();
    // A separate process writes the account into the same data folder, and has ended before the
    // service starts on it.
    QVERIFY(m_service->addUser(QStringLiteral("writer"), kPassword,
                               QStringLiteral("TextManager,ManuScriptGen")));
    // The service listens on port 0, so its real address is known only from the line it prints;
    // the environment variable can be set only after this.
    m_baseUrl = m_service->start();
    QVERIFY2(!m_baseUrl.isEmpty(), "scribora-service did not start");
    // The client reads its settings once, on first use: point it at this service first.
    qputenv("SCRIBORA_SERVICE_URL", m_baseUrl.toUtf8());
    m_dialogs = std::make_unique<ScriptedDialogs>();
    Application::shared()->resetForTesting();
    Application::shared()->setTerminateHandler([] {});
}

void EndToEndTest::cleanupTestCase() {
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    m_dialogs.reset();
    // Goes last, after the windows are closed, so the service outlives its clients. Its destructor
    // asks the process to end and kills it after ten seconds.
    m_service.reset();
}

void EndToEndTest::loginWindowEnablesTheUsersMenus() {
    std::unique_ptr<QMainWindow> main(loadMainInterface());
    QVERIFY(main);
    // Declared after the window it points to, so it is destroyed first.
    AppDelegate delegate(main.get());
    // A wrong password first: the window shows the service's reason and stays open.
    int attempts = 0;
    m_dialogs->onAlert = [&attempts](const ScriptedDialogs::Alert&) {
        if (QWidget* w = findTopLevel(QStringLiteral("LoginWindow"))) {
            ++attempts;
            // The second try is queued, not made here, so this alert callback returns before the
            // window is used again. Passing w as context drops the call if the window is destroyed
            // meanwhile.
            QTimer::singleShot(0, w, [w] { typeAndLogin(w, QStringLiteral("writer"), kPassword); });
        }
    };
    // Has to be set up before the launch call: the checks right after that call expect both login
    // attempts to have run inside it.
    whenLoginWindowShows([](QWidget* w) { typeAndLogin(w, QStringLiteral("writer"), "wrong"); });
    delegate.applicationDidFinishLaunching();
    // The callback refers to the local attempts, while m_dialogs lives on into the later slots.
    m_dialogs->onAlert = nullptr;

    QVERIFY(!Application::shared()->isTerminated());
    QCOMPARE(attempts, 1);
    QCOMPARE(m_dialogs->alerts.size(), 1);
    QCOMPARE(m_dialogs->alerts.first().information, QStringLiteral("用户名或密码错误"));
    QVERIFY(AppSingleton::loginUser());
    QCOMPARE(AppSingleton::loginUser()->Uid(), QStringLiteral("writer"));
    // The signed-in user's record must not carry the password.
    QCOMPARE(AppSingleton::loginUser()->Pwd(), QString());
    QCOMPARE(AppSingleton::loginUser()->FuncMenus(), (QStringList{"TextManager", "ManuScriptGen"}));
    QCOMPARE(enabledToolEntries(main.get()), (QStringList{"ManuScriptGen", "TextManager"}));
}

void EndToEndTest::templateCatalogueFontsAndTables() {
    // The session that the login window opened travels with these calls.
    const auto catalogue = await<TemplateParamList>(
        [](auto handler) { TemplateManager::GetTemplateParamList(handler); });
    QVERIFY(catalogue);
    QCOMPARE(catalogue->list().size(), 1);  // the sample template
    const auto sample = catalogue->list().first();
    // Not the writer's own: its view address, which needs the session, rather than a link.
    QCOMPARE(sample->TemplateUrl(), m_baseUrl + "/templates/" + sample->Uid() + '/');
    QCOMPARE(sample->FontTableTitle(), QStringLiteral("GB2312一级"));
    QCOMPARE(sample->MarginL(), 42.52f);

    const auto fonts = await<TemplateFontList>(
        [](auto handler) { TemplateManager::GetTemplateFontList(handler); });
    QVERIFY(fonts);
    QStringList fontNames;
    for (const auto& f : fonts->list()) fontNames << f->FontName();
    // The service runs on this machine, so the font is expected only where its file is installed.
    if (QFile::exists(QStringLiteral("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc")))
        QVERIFY(fontNames.contains(QStringLiteral("Noto Sans CJK SC")));

    const auto tables = await<TemplateFontTableList>(
        [](auto handler) { TemplateManager::GetTemplateFontTableList(handler); });
    QVERIFY(tables);
    QStringList titles;
    for (const auto& t : tables->list()) titles << t->Title();
    // Compares the whole list in order, so this slot has to run before the upload adds another
    // table.
    QCOMPARE(titles, (QStringList{"GB2312", "GB2312一级"}));
}

void EndToEndTest::uploadThenFindTable() {
    auto request = std::make_shared<TemplateFontTableItem>();
    request->setTitle(QStringLiteral("端到端表"));
    request->setFileName(QStringLiteral("端到端表.txt"));
    QString text;
    // Twenty characters, ten times over. Some repeat even within the phrase, and the 400 cells
    // expected later hold only if repeats are kept as entries of their own.
    const QString hanzi = QStringLiteral("永和九年岁在癸丑暮春之初会于会稽山阴之兰");
    for (int i = 0; i < 10; ++i)
        for (QChar c : hanzi) text += c + QStringLiteral("\n");  // 200 characters
    request->setBase64Text(QString::fromLatin1(text.toUtf8().toBase64()));
    const auto reply = await<TemplateFontTableItem>([request](auto handler) {
        TemplateManager::UploadTemplateFontTableItem(request, handler);
    });
    QVERIFY(reply);
    // A refusal arrives as a non-null record with Exception set, so a null check alone would miss
    // it.
    QVERIFY2(!reply->Exception(), qPrintable(reply->ExceptionMessage()));

    const auto tables = await<TemplateFontTableList>(
        [](auto handler) { TemplateManager::GetTemplateFontTableList(handler); });
    QStringList titles;
    for (const auto& t : tables->list()) titles << t->Title();
    QVERIFY(titles.contains(QStringLiteral("端到端表")));

    // A bad upload is refused with the service's reason.
    auto bad = std::make_shared<TemplateFontTableItem>();
    bad->setTitle(QStringLiteral("坏表"));
    // The space and the exclamation mark are outside the Base64 alphabet.
    bad->setBase64Text(QStringLiteral("not base64!"));
    const auto refused = await<TemplateFontTableItem>(
        [bad](auto handler) { TemplateManager::UploadTemplateFontTableItem(bad, handler); });
    QVERIFY(refused->Exception());
    QCOMPARE(refused->ExceptionMessage(),
             QStringLiteral("参数错误：Base64Text 不是有效的 Base64 文本"));
}

void EndToEndTest::generateTemplateAndViewIt() {
    const auto catalogue = await<TemplateParamList>(
        [](auto handler) { TemplateManager::GetTemplateParamList(handler); });
    QVERIFY(catalogue && !catalogue->list().isEmpty());
    // The sample's parameters (8 x 9 cells per A4 page) on the uploaded 200-character table,
    // each written twice: 400 cells, 6 pages.
    auto request = catalogue->list().first();
    // With no identifier the service makes a new template instead of redoing the sample.
    request->setUid(QString());
    request->setTitle(QStringLiteral("端到端模板"));
    // Exists only because the upload slot ran earlier.
    request->setFontTableTitle(QStringLiteral("端到端表"));
    request->setWriteCount(2);
    request->setMiGridVisible(true);
    request->setHorReflineList({14.f, 42.f});
    const auto reply = await<TemplateParamItem>(
        [request](auto handler) { TemplateManager::GetTemplateItem(request, handler); });
    QVERIFY(reply);
    QVERIFY2(!reply->Exception(), qPrintable(reply->ExceptionMessage()));
    QVERIFY(!reply->Uid().isEmpty());
    QCOMPARE(reply->Title(), QStringLiteral("端到端模板"));
    QCOMPARE(reply->WriteCount(), 2);
    const QString url = reply->TemplateUrl();
    // The template's link: pages and fonts under an unguessable key, so no session is needed.
    const QRegularExpression link("^" + QRegularExpression::escape(m_baseUrl) +
                                  "/t/[0-9a-f]{32}/templates/" + reply->Uid() + "/$");
    // The base address is escaped so that its dots match only dots, and the anchors rule out
    // anything before or after the link.
    QVERIFY2(link.match(url).hasMatch(), qPrintable(url));

    // The generator would show it; here a bare web view loads it the same way.
    WebView view;
    view.resize(1000, 800);
    view.show();
    // Created before the request so that the signal cannot be missed. loadFinished also fires for
    // a failed load, hence the check of its argument.
    QSignalSpy finished(&view, &QWebEngineView::loadFinished);
    view.loadRequest(QUrl(url), 60000);
    QVERIFY(finished.wait(60000));
    QCOMPARE(finished.first().first().toBool(), true);

    // runJavaScript answers through a callback, so this waits for it. After a timeout the result
    // is an invalid QVariant, which toInt() reads as 0.
    auto evaluate = [&view](const QString& script) {
        QVariant result;
        bool done = false;
        view.page()->runJavaScript(script, [&](const QVariant& v) {
            result = v;
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, 10000)) qWarning("script timed out");
        return result;
    };
    // At 72 cells a page, five pages take 360 of the 400 cells and the sixth takes the last 40.
    // The count is checked before waiting for any page's content.
    QCOMPARE(evaluate(QStringLiteral("document.querySelectorAll('.page').length")).toInt(), 6);
    QCOMPARE(evaluate(QStringLiteral("document.getElementById('page-count').textContent")),
             QVariant(QStringLiteral("6")));
    // The pages near the top come in on their own, as inline SVG with every cell.
    QTRY_VERIFY_WITH_TIMEOUT(
        evaluate(QStringLiteral("document.querySelectorAll('.page[data-state=loaded]').length"))
                .toInt() >= 1,
        30000);
    // A full page has 8 x 9 = 72 hint characters, one for each cell.
    QCOMPARE(evaluate(QStringLiteral("document.querySelector('.page svg').querySelectorAll("
                                     "'g.hint text').length"))
                 .toInt(),
             72);
    // A snapshot: it covers the pages tried so far, not those still to load.
    QCOMPARE(
        evaluate(QStringLiteral("document.querySelectorAll('.page[data-state=failed]').length"))
            .toInt(),
        0);
}

SCRIBORA_GUI_TEST_MAIN(EndToEndTest)
#include "tst_e2e.moc"
