// The generator window against the real service, as a designer uses it: log in, open the
// generator from the menu, generate the full GB2312 table, see its page, save it as a PDF and
// carry its parameters to a fresh window through a configuration file.
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include "AppDelegate.h"
#include "AppSingleton.h"
#include "Application.h"
#include "BaseClient.h"
#include "Dialogs.h"
#include "FormControls.h"
#include "GuiTestMain.h"
#include "LoginDriver.h"
#include "MainInterface.h"
#include "Manifest.h"
#include "ServiceProcess.h"
#include "SyntheticScans.h"
#include "TemplateConfigFile.h"
#include "WebView.h"

#include <opencv2/imgcodecs.hpp>

namespace {

const QString kPassword = QStringLiteral("生成器 e2e");
constexpr int kSlowMs = 120000;

QAction* menuEntry(QMainWindow* main, const QString& identifier) {
    for (QAction* top : main->menuBar()->actions())
        if (top->menu())
            for (QAction* a : top->menu()->actions())
                if (a->objectName() == identifier) return a;
    return nullptr;
}

QVariant evaluate(QWebEnginePage* page, const QString& script) {
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000)) qWarning("script timed out");
    return result;
}

// A resource of the service, fetched with the app's session (or none); empty when it failed.
QByteArray fetch(const QUrl& url, bool withSession = true) {
    QNetworkAccessManager nam;
    if (withSession)
        nam.cookieJar()->setCookiesFromUrl(
            BaseClient::networkManager()->cookieJar()->cookiesForUrl(url), url);
    std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(url)));
    if (!QTest::qWaitFor([&reply] { return reply->isFinished(); }, 60000)) return {};
    return reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
}

// The header of the layout a template's address serves now.
QJsonObject servedLayout(const QUrl& templateUrl) {
    return QJsonDocument::fromJson(fetch(templateUrl.resolved(QUrl(QStringLiteral("layout.json")))))
        .object();
}

QString servedRevision(const QUrl& templateUrl) {
    return servedLayout(templateUrl).value(QLatin1String("revision")).toString();
}

// Page 1 of what a template's address serves now, scanned as a flatbed would, as a PNG file.
bool scanFirstPage(const QUrl& templateUrl, const QString& path) {
    synthetic::SheetScan sheet;
    sheet.pageSvg = fetch(templateUrl.resolved(QUrl(QStringLiteral("pages/1.svg"))));
    sheet.dpi = 150;
    const QJsonObject layout = servedLayout(templateUrl);
    synthetic::Template t;
    t.layout.pageWidth = layout.value(QLatin1String("pageWidth")).toDouble();
    t.layout.pageHeight = layout.value(QLatin1String("pageHeight")).toDouble();
    if (sheet.pageSvg.isEmpty() || t.layout.pageWidth <= 0 || t.layout.pageHeight <= 0)
        return false;
    return cv::imwrite(path.toStdString(), synthetic::makeScan(t, sheet).grey);
}

// The revision of each page a folder of cut cells holds.
QStringList cutRevisions(const QString& dir) {
    const Result<manifest::Manifest> m = manifest::readFile(dir + QStringLiteral("/manifest.json"));
    QStringList out;
    if (m.ok())
        for (const manifest::Page& p : m->pages) out.append(p.revision);
    return out;
}
}  // namespace

class EndToEndGeneratorTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceProcess> m_service;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<QMainWindow> m_main;
    std::unique_ptr<AppDelegate> m_delegate;
    QTemporaryDir m_dir;
    QPointer<ManuScriptGenWindowController> c;
    int m_templatePages = 0;

    ManuScriptGenWindowController* openGenerator() {
        QAction* entry = menuEntry(m_main.get(), QStringLiteral("ManuScriptGen"));
        if (!entry || !entry->isEnabled()) return nullptr;
        entry->trigger();
        ManuScriptGenWindowController* controller = m_delegate->manuScriptGenWindowController;
        if (!controller) return nullptr;
        // The three lists arrive from the service.
        const bool filled = QTest::qWaitFor(
            [controller] {
                return controller->templateParamList &&
                       controller->formControl<QComboBox>(u"cmbTemplateFont")->count() > 0 &&
                       controller->formControl<QComboBox>(u"cmbTemplateFontTable")->count() > 0;
            },
            30000);
        return filled ? controller : nullptr;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_service = std::make_unique<ServiceProcess>();
        QVERIFY(m_service->addUser(QStringLiteral("designer"), kPassword,
                                   QStringLiteral("ManuScriptGen")));
        const QString baseUrl = m_service->start();
        QVERIFY2(!baseUrl.isEmpty(), "scribora-service did not start");
        qputenv("SCRIBORA_SERVICE_URL", baseUrl.toUtf8());
        m_dialogs = std::make_unique<ScriptedDialogs>();
        Application::shared()->resetForTesting();
        Application::shared()->setTerminateHandler([] {});

        m_main.reset(loadMainInterface());
        QVERIFY(m_main);
        m_delegate = std::make_unique<AppDelegate>(m_main.get());
        whenLoginWindowShows(
            [](QWidget* w) { typeAndLogin(w, QStringLiteral("designer"), kPassword); });
        m_delegate->applicationDidFinishLaunching();
        QVERIFY(AppSingleton::loginUser());
        QVERIFY(m_dialogs->alerts.isEmpty());
    }

    void cleanupTestCase() {
        for (QWidget* w : QApplication::topLevelWidgets()) w->close();
        m_delegate.reset();
        m_main.reset();
        m_dialogs.reset();
        m_service.reset();
    }

    // The service's sample is not the designer's: its page comes at the template's own
    // address, which the service serves to the app's session only. The web view asks for the
    // viewer, its pages and its font with the session the login opened.
    void someoneElsesTemplateShowsWithTheSession() {
        c = openGenerator();
        QVERIFY(c);
        c->cmbTemplateParamList->setCurrentIndex(0);
        QTest::mouseClick(c->btnView, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(c->webView->hasLoadedPage(), 60000);
        QCOMPARE(c->webView->noticeText(), QString());
        const QUrl sampleUrl = c->webView->lastRequestUrl();
        const QString uid = c->formControl<QLineEdit>(u"txtUid")->text();
        QCOMPARE(sampleUrl.path(), u"/templates/"_qs + uid + u'/');
        // Without the session, nothing of it.
        QVERIFY(fetch(sampleUrl, false).isEmpty());
        QVERIFY(!fetch(sampleUrl).isEmpty());
        QWebEnginePage* page = c->webView->page();
        QTRY_VERIFY_WITH_TIMEOUT(
            evaluate(page,
                     QStringLiteral("document.querySelectorAll('.page[data-state=\"loaded\"]')"
                                    ".length"))
                    .toInt() > 0,
            60000);
        QCOMPARE(evaluate(page, QStringLiteral("document.querySelectorAll('.page[data-state="
                                               "\"failed\"]').length"))
                     .toInt(),
                 0);
        // The hint font (a local copy of it may be used instead, so it is asked for here).
        const QString fontUrl =
            evaluate(page, QStringLiteral("(document.querySelector('style').textContent.match("
                                          "/url\\(\"([^\"]+)\"\\)/) || [])[1] || ''"))
                .toString();
        QVERIFY2(fontUrl.contains(u"fonts/"_qs), qPrintable(fontUrl));
        evaluate(page, QStringLiteral("window.fontStatus = 0; fetch('%1').then(r => {"
                                      " window.fontStatus = r.status; r.body.cancel(); })")
                           .arg(fontUrl));
        QTRY_COMPARE_WITH_TIMEOUT(evaluate(page, QStringLiteral("window.fontStatus")).toInt(), 200,
                                  30000);
    }

    // 1 and 2: the sample's parameters on the full GB2312 table, generated and shown.
    void generateGb2312() {
        c = openGenerator();
        QVERIFY(c);
        c->cmbTemplateParamList->setCurrentIndex(0);
        QTest::mouseClick(c->btnView, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(c->webView->hasLoadedPage(), 60000);
        const QUrl sampleUrl = c->webView->lastRequestUrl();

        QComboBox* tables = c->formControl<QComboBox>(u"cmbTemplateFontTable");
        const int gb2312 = tables->findText(QStringLiteral("GB2312"), Qt::MatchExactly);
        QVERIFY(gb2312 >= 0);
        tables->setCurrentIndex(gb2312);
        c->formControl<QLineEdit>(u"txtTemplateTitle")->setText(QStringLiteral("端到端 GB2312"));
        // Without an identifier the service makes a new template rather than redoing the sample.
        c->formControl<QLineEdit>(u"txtUid")->clear();
        QTest::mouseClick(c->btnGenerateTemplate, Qt::LeftButton);
        QVERIFY(!c->btnGenerateTemplate->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(c->btnGenerateTemplate->isEnabled(), kSlowMs);
        QVERIFY2(m_dialogs->alerts.isEmpty(), qPrintable(m_dialogs->alerts.value(0).information));
        QVERIFY(c->webView->lastRequestUrl() != sampleUrl);
        QTRY_VERIFY_WITH_TIMEOUT(c->webView->hasLoadedPage(), 60000);
        QCOMPARE(c->webView->noticeText(), QString());

        QWebEnginePage* page = c->webView->page();
        m_templatePages =
            evaluate(page, QStringLiteral("document.querySelectorAll('.page').length")).toInt();
        QCOMPARE(evaluate(page, QStringLiteral("document.getElementById('page-count').textContent"))
                     .toString(),
                 QString::number(m_templatePages));
        // 6763 characters in cells of 8 by 9 on A4: the hint strips keep clear of the frames.
        QCOMPARE(m_templatePages, 94);
        // The catalogue came again, lists the new template and shows it as the current one.
        QTRY_COMPARE(c->cmbTemplateParamList->currentText(), u"端到端 GB2312"_qs);
        const QString uid = c->formControl<QLineEdit>(u"txtUid")->text();
        QVERIFY(!uid.isEmpty());
        const int templates = c->cmbTemplateParamList->count();

        // 生成 again: a new revision of the same template, not a second one.
        const QUrl first = c->webView->lastRequestUrl();
        QTest::mouseClick(c->btnGenerateTemplate, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(c->btnGenerateTemplate->isEnabled(), kSlowMs);
        QVERIFY2(m_dialogs->alerts.isEmpty(), qPrintable(m_dialogs->alerts.value(0).information));
        QCOMPARE(c->formControl<QLineEdit>(u"txtUid")->text(), uid);
        QCOMPARE(c->webView->lastRequestUrl(), first);
        QTRY_VERIFY_WITH_TIMEOUT(c->webView->hasLoadedPage(), 60000);
        QTRY_COMPARE(c->cmbTemplateParamList->currentText(), u"端到端 GB2312"_qs);
        QCOMPARE(c->cmbTemplateParamList->count(), templates);
    }

    // 3: the service's PDF, downloaded: every sheet, at A4 portrait, with its characters as
    // text.
    void exportPdf() {
        QVERIFY(c && m_templatePages > 0);
        const QString path = m_dir.filePath(QStringLiteral("GB2312.pdf"));
        m_dialogs->setNextSaveFile(path);
        QSignalSpy finished(c, &ManuScriptGenWindowController::pdfExportFinished);
        QTest::mouseClick(c->btnExportPdf, Qt::LeftButton);
        QCOMPARE(m_dialogs->saveRequests.last().allowedFileTypes, QStringList{"pdf"});
        QCOMPARE(m_dialogs->saveRequests.last().nameFieldStringValue, u"端到端 GB2312.pdf"_qs);
        // Under way: the button waits and the progress shows, while the window keeps working.
        QVERIFY(c->isExportingPdf());
        QVERIFY(!c->btnExportPdf->isEnabled());
        QVERIFY(c->pdfProgress->isVisible());
        c->formControl<QLineEdit>(u"txtMarginL")->setText(QStringLiteral("40"));
        QVERIFY(finished.wait(kSlowMs));
        QVERIFY2(finished.first().at(0).toBool(), qPrintable(finished.first().at(1).toString()));
        QVERIFY(c->btnExportPdf->isEnabled());
        QVERIFY(!c->pdfProgress->isVisible());
        QCOMPARE(m_dialogs->alerts.last().message, u"提示"_qs);

        QPdfDocument pdf;
        QCOMPARE(pdf.load(path), QPdfDocument::Error::None);
        QCOMPARE(pdf.pageCount(), m_templatePages);
        for (int i = 0; i < pdf.pageCount(); ++i) {
            const QSizeF size = pdf.pagePointSize(i);
            QVERIFY2(qAbs(size.width() - 595.28) <= 0.5 && qAbs(size.height() - 841.89) <= 0.5,
                     qPrintable(QStringLiteral("page %1: %2 x %3")
                                    .arg(i + 1)
                                    .arg(size.width())
                                    .arg(size.height())));
        }
        // Vector output: the hint characters are text (GB2312 begins 啊阿埃).
        QVERIFY(pdf.getAllText(0).text().contains(u"啊"_qs));
        QVERIFY(pdf.getAllText(m_templatePages - 1).text().size() > 0);
    }

    // Printing the viewer as it is, without anything scrolled or loaded first (as Ctrl+P or a
    // headless print would): every sheet comes out with its content, the last one included.
    void printingTheViewerPrintsEveryPage() {
        QVERIFY(c && m_templatePages > 0);
        WebView view;
        view.resize(1000, 700);
        view.show();
        QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
        view.loadRequest(c->webView->lastRequestUrl(), 60000);
        QVERIFY(loaded.wait(60000));
        QCOMPARE(loaded.first().first().toBool(), true);
        const QString path = m_dir.filePath(QStringLiteral("printed.pdf"));
        QSignalSpy printed(view.page(), &QWebEnginePage::pdfPrintingFinished);
        view.page()->printToPdf(path, QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                                  QMarginsF(), QPageLayout::Point));
        QVERIFY(printed.wait(kSlowMs));
        QCOMPARE(printed.first().at(1).toBool(), true);
        QPdfDocument pdf;
        QCOMPARE(pdf.load(path), QPdfDocument::Error::None);
        // The sheets end as GB2312 does (…黩黧), and nothing is left blank before that.
        QString text;
        int blank = 0;
        for (int i = 0; i < pdf.pageCount(); ++i) {
            const QString pageText = pdf.getAllText(i).text();
            text += pageText;
            blank += pageText.trimmed().isEmpty() ? 1 : 0;
        }
        QVERIFY(text.contains(u"黧"_qs));
        QVERIFY(text.contains(QStringLiteral("%1 / %1").arg(m_templatePages)));
        QVERIFY2(blank <= pdf.pageCount() / 2, qPrintable(QString::number(blank)));
    }

    // A landscape sheet prints landscape: the paper turned, not the content squeezed.
    void exportLandscapePdf() {
        QVERIFY(c);
        auto* orient = c->formControl<QComboBox>(u"cmbPageOrient");
        orient->setCurrentIndex(1);
        QComboBox* tables = c->formControl<QComboBox>(u"cmbTemplateFontTable");
        // The next case goes on from the portrait GB2312 form, whatever happens here.
        const auto restore = qScopeGuard([&] {
            orient->setCurrentIndex(0);
            tables->setCurrentIndex(tables->findText(QStringLiteral("GB2312")));
        });
        tables->setCurrentIndex(tables->findText(QStringLiteral("GB2312一级")));
        c->formControl<QLineEdit>(u"txtTemplateTitle")->setText(QStringLiteral("横向一级字表"));
        c->formControl<QLineEdit>(u"txtUid")->clear();
        QTest::mouseClick(c->btnGenerateTemplate, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(c->btnGenerateTemplate->isEnabled(), kSlowMs);
        QTRY_VERIFY_WITH_TIMEOUT(c->webView->hasLoadedPage(), 60000);
        const int pages = evaluate(c->webView->page(),
                                   QStringLiteral("document.querySelectorAll('.page').length"))
                              .toInt();
        QVERIFY(pages > 0);

        const QString path = m_dir.filePath(QStringLiteral("landscape.pdf"));
        m_dialogs->setNextSaveFile(path);
        QSignalSpy finished(c, &ManuScriptGenWindowController::pdfExportFinished);
        QTest::mouseClick(c->btnExportPdf, Qt::LeftButton);
        QVERIFY(finished.wait(kSlowMs));
        QVERIFY2(finished.first().at(0).toBool(), qPrintable(finished.first().at(1).toString()));
        QPdfDocument pdf;
        QCOMPARE(pdf.load(path), QPdfDocument::Error::None);
        const QSizeF size = pdf.pagePointSize(0);
        QCOMPARE(pdf.pageCount(), pages);
        QVERIFY2(qAbs(size.width() - 841.89) <= 0.5 && qAbs(size.height() - 595.28) <= 0.5,
                 qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
    }

    // 4: the form's record through a file into a fresh window.
    void configurationIntoAFreshWindow() {
        QVERIFY(c);
        const QString path = m_dir.filePath(QStringLiteral("GB2312.json"));
        m_dialogs->setNextSaveFile(path);
        QTest::mouseClick(c->btnExportConfig, Qt::LeftButton);
        QCOMPARE(m_dialogs->alerts.last().message, u"提示"_qs);
        const auto exported = c->form2TemplateParamItem();

        QPointer<ManuScriptGenWindowController> fresh = openGenerator();
        QVERIFY(fresh && fresh != c);
        m_dialogs->setNextOpenFile(path);
        const qsizetype alertsBefore = m_dialogs->alerts.size();
        QTest::mouseClick(fresh->btnImportConfig, Qt::LeftButton);
        QCOMPARE(m_dialogs->alerts.size(), alertsBefore);
        const auto imported = fresh->form2TemplateParamItem();
        for (const QString& key : TemplateForm::configKeys())
            QCOMPARE(imported->valueForKey(key), exported->valueForKey(key));
        QCOMPARE(imported->FontTableTitle(), u"GB2312"_qs);
        QCOMPARE(imported->MarginL(), 40.f);
    }
    // 5: a sheet printed from the first revision is cut after the template has gone to its
    // third, in the window (whatever template it shows) and with scribora-slice --service; a
    // run with pages of two templates and two revisions gives each template its own folder.
    void sheetsOfAnEarlierRevisionAreCut() {
        QVERIFY(c);
        // The form's template, generated as it stands: revision 1 of what follows.
        QTest::mouseClick(c->btnGenerateTemplate, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(c->btnGenerateTemplate->isEnabled(), kSlowMs);
        const QUrl templateUrl = c->webView->lastRequestUrl();
        const QString first = servedRevision(templateUrl);
        QVERIFY(!first.isEmpty());
        const QString firstScan = m_dir.filePath(QStringLiteral("第一版第1页.png"));
        QVERIFY(scanFirstPage(templateUrl, firstScan));
        QStringList revisions{first};
        for (const char* width : {"0.8", "1.2"}) {
            c->formControl<QLineEdit>(u"txtInFrameWidth")->setText(QString::fromLatin1(width));
            QTest::mouseClick(c->btnGenerateTemplate, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(c->btnGenerateTemplate->isEnabled(), kSlowMs);
            QVERIFY2(m_dialogs->alerts.isEmpty() || m_dialogs->alerts.last().message == u"提示"_qs,
                     qPrintable(m_dialogs->alerts.value(0).information));
            QCOMPARE(c->webView->lastRequestUrl(), templateUrl);
            revisions.append(servedRevision(templateUrl));
        }
        QCOMPARE(QSet<QString>(revisions.cbegin(), revisions.cend()).size(), 3);
        const QString thirdScan = m_dir.filePath(QStringLiteral("第三版第1页.png"));
        QVERIFY(scanFirstPage(templateUrl, thirdScan));

        // The window, showing the sample rather than the template the sheet belongs to.
        c->cmbTemplateParamList->setCurrentIndex(c->cmbTemplateParamList->count() - 1);
        QTest::mouseClick(c->btnView, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(c->webView->hasLoadedPage(), 60000);
        QVERIFY(c->webView->lastRequestUrl() != templateUrl);
        const QString windowOut = m_dir.filePath(QStringLiteral("窗口切字"));
        m_dialogs->setNextOpenFiles({firstScan});
        m_dialogs->setNextSaveFile(windowOut);
        QSignalSpy sliced(c, &ManuScriptGenWindowController::slicingFinished);
        QTest::mouseClick(c->btnSliceScans, Qt::LeftButton);
        QVERIFY(sliced.wait(kSlowMs));
        QVERIFY2(sliced.first().at(0).toBool(), qPrintable(sliced.first().at(1).toString()));
        QCOMPARE(cutRevisions(windowOut), QStringList{first});

        // The command line, logging in itself: the first and third revisions of the template
        // and a page of the sample, in one run.
        const QString sampleScan = m_dir.filePath(QStringLiteral("样例第1页.png"));
        QVERIFY(scanFirstPage(c->webView->lastRequestUrl(), sampleScan));
        const QString cliOut = m_dir.filePath(QStringLiteral("命令行切字"));
        QProcess slice;
        slice.start(QStringLiteral(SCRIBORA_SLICE_BIN),
                    {u"--service"_qs, qEnvironmentVariable("SCRIBORA_SERVICE_URL"), u"--user"_qs,
                     u"designer"_qs, u"--out"_qs, cliOut, firstScan, thirdScan, sampleScan});
        slice.write(kPassword.toUtf8() + '\n');
        slice.closeWriteChannel();
        QVERIFY(slice.waitForFinished(kSlowMs));
        QVERIFY2(slice.exitCode() == 0, slice.readAllStandardError().constData());
        const QStringList folders =
            QDir(cliOut).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        QCOMPARE(folders.size(), 2);
        QStringList cut;
        for (const QString& folder : folders) cut += cutRevisions(cliOut + u'/' + folder);
        QCOMPARE(cut.size(), 3);
        QVERIFY(cut.contains(first));
        QVERIFY(cut.contains(revisions.last()));
    }
};

SCRIBORA_GUI_TEST_MAIN(EndToEndGeneratorTest)
#include "tst_e2e_generator.moc"
