// The generator window against a local scribora-service, on the offscreen platform:
//   openUntilListsFilled     new window to all three lists filled        goal <= 300 ms
//   formRoundTrip            form2TemplateParamItem + templateParamItem2Form  goal <= 1 ms
//   generateGb2312           click on 生成 to the page loaded, GB2312   goal <= 1.5 s
//   exportPdfBothWays        PDF of GB2312 written twice (170 A4 pages), side by side:
//                            the web view's printing (TemplatePdfExport, as the window did
//                            before) and the window's download of the service's
//                            template.pdf                               goal: download >= 5x faster
// Each figure is the median of several runs (the form round trip: QBENCHMARK's own loop);
// the first page of the process, which also starts the web engine, is reported on its own.
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QPdfDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "AppWidgets.h"
#include "ApplicationManager.h"
#include "Dialogs.h"
#include "Machine.h"
#include "ManuScriptGenWindowController.h"
#include "ServiceProcess.h"
#include "TemplatePage.h"
#include "TemplatePdfExport.h"
#include "UserLoginManager.h"

namespace {

// Turns the event loop until done() holds, waking on each event rather than polling, so the
// figures are not rounded up to a polling interval.
bool runUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    QTimer wake;
    wake.start(5);  // a heartbeat, in case done() turns true without an event of its own
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

int pdfPages(const QString& path) {
    QPdfDocument pdf;
    return pdf.load(path) == QPdfDocument::Error::None ? pdf.pageCount() : -1;
}

bool listsFilled(ManuScriptGenWindowController* c) {
    return c->templateParamList && c->cmbTemplateParamList->count() > 0 &&
           c->formControl<QComboBox>(u"cmbTemplateFont")->count() > 0 &&
           c->formControl<QComboBox>(u"cmbTemplateFontTable")->count() > 0;
}

}  // namespace

class BenchManuScriptGen : public QObject {
    Q_OBJECT
    ServiceProcess m_service;
    QTemporaryDir m_dir;
    ScriptedDialogs m_dialogs;
    QPointer<ManuScriptGenWindowController> c;

    ManuScriptGenWindowController* openWindow(double* ms) {
        QElapsedTimer t;
        t.start();
        auto* controller = new ManuScriptGenWindowController();
        controller->showWindow(nullptr);
        const bool ok = runUntil([controller] { return listsFilled(controller); }, 30000);
        if (ms) *ms = t.nsecsElapsed() / 1e6;
        return ok ? controller : nullptr;
    }
    void closeWindow(QPointer<ManuScriptGenWindowController>& controller) {
        if (controller) controller->close();
        runUntil([&] { return controller.isNull(); }, 10000);
    }
    // Generates GB2312 on the sample's parameters; the time from the click to the page loaded
    // and to its first sheet drawn.
    bool generate(double* loadedMs, double* firstSheetMs) {
        c->formControl<QLineEdit>(u"txtUid")->clear();
        QElapsedTimer t;
        t.start();
        QTest::mouseClick(c->btnGenerateTemplate, Qt::LeftButton);
        if (!runUntil([this] { return c->btnGenerateTemplate->isEnabled(); }, 60000)) return false;
        if (!runUntil([this] { return c->webView->hasLoadedPage(); }, 60000)) return false;
        *loadedMs = t.nsecsElapsed() / 1e6;
        bool drawn = false;
        while (!drawn && t.elapsed() < 60000) {
            bool answered = false;
            c->webView->page()->runJavaScript(
                QStringLiteral("!!document.querySelector('.page[data-state=loaded]')"),
                [&](const QVariant& v) {
                    drawn = v.toBool();
                    answered = true;
                });
            runUntil([&] { return answered; }, 10000);
        }
        *firstSheetMs = t.nsecsElapsed() / 1e6;
        return drawn && m_dialogs.alerts.isEmpty();
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_service.addUser(QStringLiteral("bench"), QStringLiteral("bench pw"),
                                  QStringLiteral("ManuScriptGen")));
        const QString url = m_service.start();
        QVERIFY2(!url.isEmpty(), "scribora-service did not start");
        qputenv("SCRIBORA_SERVICE_URL", url.toUtf8());
        bool loggedIn = false;
        UserLoginManager::Login(
            std::make_shared<UserItem>(QStringLiteral("bench"), QStringLiteral("bench pw"),
                                       Machine::getHardwareUUID(),
                                       ApplicationManager::getClientVersion(false)),
            [&](std::shared_ptr<UserItem> user) { loggedIn = !user->Exception(); });
        QVERIFY(runUntil([&] { return loggedIn; }, 30000));
    }
    void cleanupTestCase() { closeWindow(c); }

    void openUntilListsFilled() {
        QList<double> later;
        double first = 0;
        for (int i = 0; i < 11; ++i) {
            double ms = 0;
            QPointer<ManuScriptGenWindowController> w = openWindow(&ms);
            QVERIFY(w);
            if (i == 0)
                first = ms;
            else
                later << ms;
            closeWindow(w);
        }
        qInfo("first window of the process: %.1f ms", first);
        qInfo("later windows, median of %lld: %.1f ms (min %.1f, max %.1f)", later.size(),
              median(later), *std::min_element(later.begin(), later.end()),
              *std::max_element(later.begin(), later.end()));
    }

    // The first page of the process is a generated one: the click also starts the web engine
    // (the form is filled from the catalogue, without showing the sample first).
    void firstGenerationOfTheProcess() {
        closeWindow(c);
        c = openWindow(nullptr);
        QVERIFY(c);
        c->templateParamItem2Form(*c->templateParamList->list().at(0));
        c->formControl<QLineEdit>(u"txtTemplateTitle")->setText(QStringLiteral("bench GB2312"));
        QComboBox* tables = c->formControl<QComboBox>(u"cmbTemplateFontTable");
        tables->setCurrentIndex(tables->findText(QStringLiteral("GB2312")));
        double l = 0, d = 0;
        QVERIFY(generate(&l, &d));
        qInfo(
            "first page of the process (web engine start included): %.1f ms to page loaded, "
            "%.1f ms to first sheet drawn",
            l, d);
    }

    void formRoundTrip() {
        if (!c) c = openWindow(nullptr);
        QVERIFY(c);
        c->cmbTemplateParamList->setCurrentIndex(0);
        QTest::mouseClick(c->btnView, Qt::LeftButton);
        QBENCHMARK {
            const auto item = c->form2TemplateParamItem();
            c->templateParamItem2Form(*item);
        }
    }

    // The first click of a window also starts its web engine (the page area waits for it).
    void generateGb2312() {
        closeWindow(c);
        c = openWindow(nullptr);
        QVERIFY(c);
        c->cmbTemplateParamList->setCurrentIndex(0);
        QTest::mouseClick(c->btnView, Qt::LeftButton);  // the sample's parameters
        QVERIFY(runUntil([this] { return c->webView->hasLoadedPage(); }, 60000));
        c->formControl<QLineEdit>(u"txtTemplateTitle")->setText(QStringLiteral("bench GB2312"));
        QComboBox* tables = c->formControl<QComboBox>(u"cmbTemplateFontTable");
        tables->setCurrentIndex(tables->findText(QStringLiteral("GB2312")));
        QList<double> loaded, drawn;
        for (int i = 0; i < 5; ++i) {
            double l = 0, d = 0;
            QVERIFY(generate(&l, &d));
            loaded << l;
            drawn << d;
        }
        qInfo(
            "click to page loaded, median of 5: %.1f ms (max %.1f); to first sheet drawn: "
            "%.1f ms",
            median(loaded), *std::max_element(loaded.begin(), loaded.end()), median(drawn));
    }

    // The same template saved as a PDF both ways, in one run against one service: the web
    // view's printing, from a freshly loaded page each time (its sheets load lazily, as a user
    // who opens a template and exports finds them), and the download of the service's file.
    void exportPdfBothWays() {
        closeWindow(c);
        c = openWindow(nullptr);
        QVERIFY(c);
        c->templateParamItem2Form(*c->templateParamList->list().at(0));
        c->formControl<QLineEdit>(u"txtTemplateTitle")->setText(QStringLiteral("bench GB2312 ×2"));
        c->formControl<QLineEdit>(u"txtWriteCount")->setText(QStringLiteral("2"));
        QComboBox* tables = c->formControl<QComboBox>(u"cmbTemplateFontTable");
        tables->setCurrentIndex(tables->findText(QStringLiteral("GB2312")));
        double l = 0, d = 0;
        QVERIFY(generate(&l, &d));
        const auto item = c->form2TemplateParamItem();
        int pages = 0;
        {
            bool answered = false;
            c->webView->page()->runJavaScript(
                QStringLiteral("document.querySelectorAll('.page').length"),
                [&](const QVariant& v) {
                    pages = v.toInt();
                    answered = true;
                });
            QVERIFY(runUntil([&] { return answered; }, 10000));
        }
        qInfo("template: GB2312, WriteCount 2, %d pages", pages);
        QVERIFY(pages > 0);

        QList<double> printed;
        for (int i = 0; i < 2; ++i) {
            QSignalSpy reloaded(c->webView, &QWebEngineView::loadFinished);
            c->webView->reload();
            QVERIFY(runUntil([&] { return !reloaded.isEmpty() && c->webView->hasLoadedPage(); },
                             60000));
            const QString path = m_dir.filePath(QStringLiteral("printed-%1.pdf").arg(i));
            TemplatePdfExport old(
                c->webView->page(),
                TemplateForm::paperSizePt(item->PaperSizeTag(), item->PaperDirectionTag()), path);
            bool ended = false, ok = false;
            QString message;
            connect(&old, &TemplatePdfExport::finished, this,
                    [&](bool success, const QString& text) {
                        ended = true;
                        ok = success;
                        message = text;
                    });
            QElapsedTimer t;
            t.start();
            old.start();
            QVERIFY(runUntil([&] { return ended; }, 600000));
            printed << t.nsecsElapsed() / 1e6;
            QVERIFY2(ok, qPrintable(message));
            qInfo("web view printing, run %d: %.0f ms, %lld bytes, %d pages", i + 1, printed.last(),
                  QFileInfo(path).size(), pdfPages(path));
        }

        QList<double> downloaded;
        for (int i = 0; i < 3; ++i) {
            const QString path = m_dir.filePath(QStringLiteral("downloaded-%1.pdf").arg(i));
            m_dialogs.setNextSaveFile(path);
            bool ended = false, ok = false;
            QString message;
            auto connection = connect(c, &ManuScriptGenWindowController::pdfExportFinished, this,
                                      [&](bool success, const QString& text) {
                                          ended = true;
                                          ok = success;
                                          message = text;
                                      });
            QElapsedTimer t;
            t.start();
            QTest::mouseClick(c->btnExportPdf, Qt::LeftButton);
            QVERIFY(runUntil([&] { return ended; }, 600000));
            downloaded << t.nsecsElapsed() / 1e6;
            disconnect(connection);
            QVERIFY2(ok, qPrintable(message));
            qInfo("service PDF download, run %d: %.0f ms, %lld bytes, %d pages", i + 1,
                  downloaded.last(), QFileInfo(path).size(), pdfPages(path));
            QCOMPARE(pdfPages(path), pages);
        }
        const double before = median(printed), after = median(downloaded);
        qInfo(
            "PDF of %d pages: web view printing %.0f ms (median of %lld), service download "
            "%.0f ms (median of %lld): %.1fx faster (goal >= 5x)",
            pages, before, printed.size(), after, downloaded.size(),
            after > 0 ? before / after : 0.0);
    }
};

int main(int argc, char* argv[]) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    registerAppWidgets();
    BenchManuScriptGen bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_manuscriptgen.moc"
