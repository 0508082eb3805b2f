// The generator window against a recording loopback service: set-up, catalogue and viewing,
// generation and the current template, the page that stays on its template, the template's
// PDF saved and printed, the font and table lists, upload, the frame colours, the form's
// labels and marks, configuration files, and replies for windows that are gone.
#include <QBuffer>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QPainter>
#include <QPdfWriter>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QtTest>
#include <memory>

#include "BaseClient.h"
#include "ColorPanel.h"
#include "ColorWell.h"
#include "Dialogs.h"
#include "ErrorCodes.h"
#include "FieldHints.h"
#include "FormFields.h"
#include "GeneratorPeer.h"
#include "GlyphReviewWindowController.h"
#include "GuiTestMain.h"
#include "Manifest.h"
#include "ManuScriptGenWindowController.h"
#include "TemplateConfigFile.h"
#include "TestFiles.h"
#ifdef SCRIBORA_SYNTHETIC_SCANS
#include "SyntheticScans.h"

#include <opencv2/imgcodecs.hpp>
#endif

namespace {

// The wire names of the service calls the tests script and count. The peer keys its scripted
// answers, default answers and call records by these strings, so each must match the "Method"
// value in the request body exactly.
const QString kCatalogue = QStringLiteral("GetTemplateParamList");
const QString kGenerate = QStringLiteral("GetTemplateItem");
const QString kFonts = QStringLiteral("GetTemplateFontList");
const QString kTables = QStringLiteral("GetTemplateFontTableList");
const QString kUpload = QStringLiteral("UploadTemplateFontTableItem");

// Serialises a scripted reply body. An array stays an array, as the three list calls return; any
// other value goes through toObject(), so something that is neither array nor object would come
// out as an empty object.
QByteArray json(const QJsonValue& v) {
    return v.isArray() ? QJsonDocument(v.toArray()).toJson() : QJsonDocument(v.toObject()).toJson();
}

// Builds a list reply with one object per name under the same key: named("Title", {"GB2312"})
// gives [{"Title": "GB2312"}]. The order of the names is kept, and tests rely on it when they
// check combo box indexes.
QJsonArray named(const char* key, const QStringList& names) {
    QJsonArray out;
    for (const QString& n : names) out.append(QJsonObject{{QLatin1String(key), n}});
    return out;
}

// The calls this process has sent and not yet seen answered, in the order they were made:
// the network manager's replies in creation order, each holding its request body.
QStringList callsInFlight() {
    // This works without running the event loop: a reply object exists as soon as the call is
    // made, before any byte leaves. That lets a test read the order of calls as the window made
    // them, not as they reached the peer.
    QStringList out;
    const auto replies =
        BaseClient::networkManager()->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly);
    // Replies without a QBuffer child are skipped. A plain download has no request body and so no
    // "Method" to report.
    for (QNetworkReply* reply : replies)
        if (auto* body = reply->findChild<QBuffer*>())
            out << QJsonDocument::fromJson(body->data()).object().value("Method").toString();
    return out;
}

// A small real PDF, made as any writer would.
QByteArray smallPdf(int pages) {
    // The writer draws into a memory buffer. The text on each sheet is only its number; tests care
    // about the byte size and the page count, which the window reports while downloading.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        // The writer starts with its first page already open, so a new page is begun only from the
        // second one on: three pages need two newPage() calls.
        if (i > 0) writer.newPage();
        painter.drawText(QPointF(200, 200), QStringLiteral("page %1").arg(i + 1));
    }
    // Ending the painter completes the document in the buffer. Read before this, the bytes would
    // lack the end of the PDF.
    painter.end();
    return buffer.data();
}

// A cut folder of the catalogue's first template as the slicer leaves it: 一 written, 二 blank.
void writeCutFolder(const QString& folder) {
    // Collects the manifest's cell texts while the images are written, so that the manifest comes
    // last and lists cells whose files already exist. The image folder is made for each cell
    // because the manifest's file name may hold a sub-path.
    QList<QByteArray> cells;
    for (const char32_t ch : {U'一', U'二'}) {
        manifest::Cell cell;
        cell.character = ch;
        cell.repeat = 1;
        cell.page = 1;
        cell.file = manifest::cellFileName(ch, 1, QString(), QString());
        // Only 二 is flagged blank, which makes it the one character a retake table has to hold;
        // the retake test expects exactly that character in the upload.
        cell.blank = ch == U'二';
        cells.append(manifest::cellText(cell));
        QImage image(64, 64, QImage::Format_Grayscale8);
        image.fill(Qt::white);
        // The written cell gets a black bar 40 pixels wide and 8 high on a 64 by 64 white ground,
        // a plain horizontal stroke. The blank cell stays fully white, so flag and image agree.
        if (!cell.blank) {
            QPainter p(&image);
            p.fillRect(12, 28, 40, 8, Qt::black);
        }
        QDir().mkpath(folder + u'/' + QFileInfo(cell.file).path());
        if (!image.save(folder + u'/' + cell.file)) qFatal("cannot write a cell");
    }
    manifest::Page page;
    page.page = 1;
    // The identifier t1 and the title are those of the catalogue's first record. The retake test
    // needs the match: the new template's parameters are taken from the record the folder names.
    const manifest::Head head{QStringLiteral("t1"), QStringLiteral("A4 田字格"),
                              QStringLiteral("v1"), 1};
    if (!manifest::write(folder + QStringLiteral("/manifest.json"), head, {page}, cells).ok())
        qFatal("cannot write a manifest");
}

using Alert = ScriptedDialogs::Alert;
using Delivery = GeneratorPeer::Delivery;

}  // namespace

// Each test drives a real window by its buttons and fields, while GeneratorPeer answers its calls
// over loopback and ScriptedDialogs stands in for panels and alerts. Qt Test runs init() and
// cleanup() around each function and each data row, so each starts with a fresh window, folder and
// dialog script, while the peer and the sample records last for the whole run. The usual order is
// to queue answers first, then click, then wait with QTRY macros, and last check what the peer and
// the dialogs recorded.
class TestManuScriptGenWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<GeneratorPeer> m_peer;
    // Replaced for each test. It holds the queued panel answers and records alerts, confirmations
    // and panel requests, so the counts that tests compare start from nothing.
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    // The test's own folder for files chosen, saved and printed. Tests list it to prove that no
    // partial file is left behind.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The controller under test. It is deleted after its window closes, and the QPointer then
    // turns null; cleanup() waits for that, so nothing else may delete it or hold on to it.
    QPointer<ManuScriptGenWindowController> c;
    // The calls in flight right after the window of init() was loaded, taken before any reply
    // could arrive. Only the load test reads it.
    QStringList m_sentAtLoad;
    // The two catalogue records. m_first fills the whole form and has 33 keys, one of them
    // TemplateUrl; m_second holds values the form has no entry for. Tests copy m_first and change
    // single keys to make replies, and leave the originals alone.
    QJsonObject m_first, m_second;

    // The path must begin with a slash, as the peer's base address is joined to it without one.
    QString pageUrl(const QString& path) const { return m_peer->baseUrl() + path; }
    template <class T>
    T* ctl(const char* name) const {
        // Looks a form control up by its name and type. A missing one ends the run at once,
        // because callers use the result unchecked and a check macro cannot return from a function
        // that has a value to give.
        T* w = c->formControl<T>(QString::fromLatin1(name));
        if (!w) qFatal("no control %s", name);
        return w;
    }
    QLineEdit* field(const char* name) const { return ctl<QLineEdit>(name); }
    QString label(const char* name) const { return ctl<QLabel>(name)->text(); }
    QStringList alertTexts() const {
        QStringList out;
        // Joins message and information with a bar, so one string list comparison covers the
        // number of alerts, their order and both of their texts.
        for (const Alert& a : m_dialogs->alerts) out << a.message + u'|' + a.information;
        return out;
    }
    static QStringList entries(const QComboBox* combo) {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
        return out;
    }
    // A controller whose window has loaded and shows, with the three list replies in.
    ManuScriptGenWindowController* openWindow(QStringList* sentAtLoad = nullptr) {
        // No check macro can be used here, since the function returns a value. The controller is
        // not owned by the caller: closing its window ends it, so callers keep it in a QPointer.
        auto* controller = new ManuScriptGenWindowController();
        QWidget* w = controller->window();
        if (!w) qFatal("the generator window did not load");
        // Taken before the event loop runs again. After window() has loaded the form, its calls
        // are made but none can have been answered yet, so the list is complete and in the order
        // of the calls.
        if (sentAtLoad) *sentAtLoad = callsInFlight();
        controller->showWindow(nullptr);
        return controller;
    }
    void waitForLists(ManuScriptGenWindowController* controller) {
        // The counts 3 and 2 are those of the default font and table replies, so this suits only a
        // window that gets the defaults. A failed wait returns from this helper alone: the test is
        // marked as failed, but its caller goes on.
        QTRY_VERIFY(controller->templateParamList);
        QTRY_COMPARE(controller->formControl<QComboBox>(u"cmbTemplateFont")->count(), 3);
        QTRY_COMPARE(controller->formControl<QComboBox>(u"cmbTemplateFontTable")->count(), 2);
    }
    void view(int index) {
        // Selecting an entry and viewing it are two steps, as they are for the user: the click
        // works on whatever the combo box has selected. Nothing is awaited here; the form can be
        // checked at once, the page only after a wait.
        c->cmbTemplateParamList->setCurrentIndex(index);
        QTest::mouseClick(c->btnView, Qt::LeftButton);
    }
    QString writeText(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir->filePath(name);
        // Writes a file for a panel to hand out and returns its full path, ready for
        // setNextOpenFile(). A failure to write ends the run, so a later check does not blame the
        // window for it.
        if (!writeFile(path, bytes)) qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    QStringList filesInDir() const { return QDir(m_dir->path()).entryList(QDir::Files); }
    // Follows a link to url from the shown page, as a click on it would.
    void clickLinkTo(const QString& url) {
        // The script runs asynchronously in the page, so a caller must set up its spies first and
        // wait afterwards. The address is placed between single quotes and must not contain one
        // itself.
        c->webView->page()->runJavaScript(
            QStringLiteral("(() => { const a = document.createElement('a'); a.href = '%1';"
                           " document.body.appendChild(a); a.click(); })()")
                .arg(url));
    }

private Q_SLOTS:
    void initTestCase() {
        // Made once for all tests, before anything that uses pageUrl(): the sample records below
        // carry addresses on the peer's port.
        m_peer = std::make_unique<GeneratorPeer>();
        // Settings are read once, on first use: point them at the peer before any call.
        qputenv("SCRIBORA_SERVICE_URL", m_peer->baseUrl().toUtf8());
        m_first = QJsonObject{{"Title", "A4 田字格"},
                              {"Uid", "t1"},
                              {"PaperSizeTag", 0},
                              {"PaperDirectionTag", 1},
                              {"MarginL", 20},
                              {"MarginT", 12.5},
                              {"MarginR", 72},
                              {"MarginB", 36},
                              {"PaddingX", 5},
                              {"PaddingY", 6},
                              {"WidthOut", 60},
                              {"HeightOut", 60},
                              {"WidthInRadio", 0.8},
                              {"HeightInRadio", 0.75},
                              {"TipPosTag", 2},
                              {"TipFontName", "楷体"},
                              {"TipSize", 9},
                              {"TipOffsetX", 1.25},
                              {"TipOffsetY", -1.25},
                              {"WriteCount", 3},
                              {"GlyphConfirmBoxVisible", true},
                              {"GlyphConfirmBoxOffset", 3},
                              {"OutFrameColor", "#FF0000"},
                              {"InFrameColor", "#00FF00"},
                              {"OutFrameWidth", 1.5},
                              {"InFrameWidth", 0.5},
                              {"CenterVisible", true},
                              {"TianGridVisible", true},
                              {"MiGridVisible", false},
                              {"HorReflineList", QJsonArray{10, 20}},
                              {"CopyRightLogoImageHidden", true},
                              {"FontTableTitle", "GB2312"},
                              {"TemplateUrl", pageUrl("/templates/t1/")}};
        // Values the form offers no entry for, and more reference lines than fields.
        m_second = QJsonObject{{"Title", "八条参考线"},
                               {"PaperSizeTag", 7},
                               {"TipFontName", "没有的字体"},
                               {"FontTableTitle", "还没上传的表"},
                               {"HorReflineList", QJsonArray{1, 2, 3, 4, 5, 6, 7, 8}},
                               {"TemplateUrl", pageUrl("/templates/t2/")}};
        // Default answers, given whenever no scripted one is queued. They are set once, so they
        // have to outlast the reset() that init() makes before each test.
        m_peer->defaults[kCatalogue] = json(QJsonArray{m_first, m_second});
        m_peer->defaults[kFonts] = json(named("FontName", {"宋体", "楷体", "黑体"}));
        m_peer->defaults[kTables] = json(named("Title", {"GB2312", "GB2312一级"}));
    }

    void init() {
        // The reset comes before the window is opened, because the window calls the service while
        // it loads. Done later, it would throw away the three calls that the tests count.
        m_peer->reset();
        m_dir = std::make_unique<QTemporaryDir>();
        m_dialogs = std::make_unique<ScriptedDialogs>();
        // Opened after the dialogs are scripted, so that no alert can show a real, blocking
        // dialog. With the lists awaited below, a test begins with three calls made and none under
        // way.
        c = openWindow(&m_sentAtLoad);
        QVERIFY(QTest::qWaitForWindowExposed(c->window()));
        waitForLists(c);
    }

    void cleanup() {
        // Closes windows by object name rather than just c: a test that failed part-way may have
        // left a second window open, and the next test must not share the screen and the service
        // with it.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("ManuScriptGenWindow")) w->close();
        QTRY_VERIFY(c.isNull());
        // Calls still under way run to their end (the peer answers late ones itself), so no
        // reply of one test lands in the next.
        QTRY_VERIFY_WITH_TIMEOUT(
            BaseClient::networkManager()->findChildren<QNetworkReply*>().isEmpty(), 10000);
        // The dialogs go only after the windows are closed and the replies are in, so an alert
        // raised by a late reply still meets the script and not a real dialog.
        m_dialogs.reset();
        m_dir.reset();
    }

    void loadSendsTheThreeRequestsInOrder() {
        // The order compared is that of sending: catalogue, tables, fonts. The peer may see them
        // in another order, as they can travel over separate connections, so m_sentAtLoad is
        // compared and not the peer's record.
        QCOMPARE(m_sentAtLoad, (QStringList{kCatalogue, kTables, kFonts}));
        QCOMPARE(m_peer->calls.size(), 3);
        for (const auto& call : m_peer->calls) QVERIFY(call.params.isEmpty());
        QCOMPARE(c->window()->windowTitle(), u"手写底板生成器"_qs);
        QCOMPARE(entries(c->cmbTemplateParamList), (QStringList{"A4 田字格", "八条参考线"}));
        // A filled list selects nothing by itself. The tests on viewing and on links without a
        // selection depend on this -1.
        QCOMPARE(c->cmbTemplateParamList->currentIndex(), -1);
        QCOMPARE(entries(ctl<QComboBox>("cmbTemplateFont")), (QStringList{"宋体", "楷体", "黑体"}));
        QCOMPARE(entries(ctl<QComboBox>("cmbPageSize")),
                 (QStringList{u"A4: 595.28px × 841.89px"_qs, u"A3: 841.89px × 1190.55px"_qs}));
        QCOMPARE(entries(ctl<QComboBox>("cmbTipPos")), (QStringList{"上", "下", "左", "右"}));
        for (const char* name : {"cmbPageSize", "cmbPageOrient", "cmbTipPos"})
            QCOMPARE(ctl<QComboBox>(name)->currentIndex(), -1);
        // The two colour buttons are told apart by this property: 0 for the outer frame, 1 for the
        // inner.
        QCOMPARE(c->btnOutFrameColor->property("tag"), QVariant(0));
        QCOMPARE(c->btnInFrameColor->property("tag"), QVariant(1));
        QCOMPARE(c->webView->requestCount(), 0);
        // The form panel is wide enough for its widest row: it never scrolls sideways.
        auto* scroll = c->window()->findChild<QScrollArea*>(QStringLiteral("formScroll"));
        // The width is polled, since the layout settles only after the window has been shown.
        QVERIFY(scroll);
        QTRY_VERIFY(scroll->widget()->width() <= scroll->viewport()->width());
    }

    void viewingFillsTheFormAndLoadsThePage() {
        view(0);
        // The request and the form fields are checked straight after the click, with no wait: both
        // are set within the click itself. Only the page's arrival, further down, is awaited.
        QCOMPARE(c->webView->lastRequestUrl().toString(), pageUrl("/templates/t1/"));
        QCOMPARE(c->webView->lastRequestTimeoutMs(), 60000);
        QCOMPARE(field("txtTemplateTitle")->text(), u"A4 田字格"_qs);
        // Lengths are shown with at least one decimal, so 20 reads 20.0, while the write count is
        // a whole number and reads 3.
        QCOMPARE(field("txtMarginL")->text(), u"20.0"_qs);
        QCOMPARE(field("txtMarginT")->text(), u"12.5"_qs);
        QCOMPARE(field("txtWriteCount")->text(), u"3"_qs);
        QCOMPARE(ctl<QComboBox>("cmbPageOrient")->currentIndex(), 1);
        QCOMPARE(ctl<QComboBox>("cmbTipPos")->currentIndex(), 2);
        QCOMPARE(ctl<QComboBox>("cmbTemplateFont")->currentText(), u"楷体"_qs);
        QCOMPARE(ctl<QCheckBox>("ckbTianGridVisible")->isChecked(), true);
        QCOMPARE(ctl<QCheckBox>("ckbMiGridVisible")->isChecked(), false);
        QCOMPARE(ctl<ColorWell>("cwOutFrameColor")->color(), QColor(Qt::red));
        // The record has two reference lines, 10 and 20. They fill the first two fields, and the
        // third stays empty instead of showing 0.
        QCOMPARE(field("txtHorRefline2")->text(), u"20.0"_qs);
        QCOMPARE(field("txtHorRefline3")->text(), QString());
        // All fourteen labels follow the filled fields.
        QCOMPARE(label("lblMarginL"), u"0.71"_qs);
        QCOMPARE(label("lblMarginR"), u"2.54"_qs);
        QCOMPARE(label("lblMarginB"), u"1.27"_qs);
        QCOMPARE(label("lblHorRefline1"), u"0.35"_qs);
        QCOMPARE(label("lblHorRefline3"), u"0"_qs);
        QTRY_VERIFY(c->webView->hasLoadedPage());
        QVERIFY(m_dialogs->alerts.isEmpty());
        // A4 landscape is zoomed out to the view's width, never in.
        QCOMPARE(c->webView->fitWidth(), 841.89 * 4 / 3 + 48);
        QVERIFY(c->webView->zoomFactor() <= 1.0);
        QCOMPARE(c->pageStack->currentWidget(), c->webView.data());
    }

    // Unknown codes and names show as the record holds them, and read back the same; a long
    // reference list fills the six fields.
    void viewingKeepsWhatTheFormDoesNotOffer() {
        view(1);
        // Code 7 has no entry, so the index is -1 and the code is shown as placeholder text.
        // Without that, reading the form back could only give "nothing selected", and generating
        // again would change the record's paper size.
        QCOMPARE(ctl<QComboBox>("cmbPageSize")->currentIndex(), -1);
        QCOMPARE(ctl<QComboBox>("cmbPageSize")->placeholderText(), u"7"_qs);
        QCOMPARE(ctl<QComboBox>("cmbTemplateFont")->currentText(), u"没有的字体"_qs);
        QCOMPARE(field("txtHorRefline6")->text(), u"6.0"_qs);
        const auto read = c->form2TemplateParamItem();
        QCOMPARE(read->PaperSizeTag(), 7);
        QCOMPARE(read->TipFontName(), u"没有的字体"_qs);
        QCOMPARE(read->FontTableTitle(), u"还没上传的表"_qs);
        QCOMPARE(read->HorReflineList(), (QList<float>{1, 2, 3, 4, 5, 6}));

        // A later list keeps the text the record gave.
        m_peer->answer(kFonts, json(named("FontName", {"宋体"})));
        QTest::mouseClick(c->btnRefreshFontList, Qt::LeftButton);
        QTRY_COMPARE(ctl<QComboBox>("cmbTemplateFont")->count(), 1);
        QCOMPARE(c->form2TemplateParamItem()->TipFontName(), u"没有的字体"_qs);
    }

    void viewWithoutSelectionSaysSo() {
        QTest::mouseClick(c->btnView, Qt::LeftButton);
        QCOMPARE(alertTexts(), QStringList{u"提示|请先在模板列表中选择一个模板"_qs});
        QCOMPARE(c->webView->requestCount(), 0);
        QCOMPARE(field("txtTemplateTitle")->text(), QString());

        // Before the first catalogue reply, too.
        m_peer->answer(kCatalogue, "[]", 1000);
        QPointer<ManuScriptGenWindowController> early = openWindow();
        QTest::mouseClick(early->btnView, Qt::LeftButton);
        // The second alert, next to the one from the first window. Neither click loads anything or
        // stops the window from closing.
        QCOMPARE(m_dialogs->alerts.size(), 2);
        early->close();
        QTRY_VERIFY(early.isNull());
    }

    void generationDisablesThenLoadsAndReloadsTheCatalogue() {
        view(0);
        // keyClicks() types at the cursor and does not replace what is there, so the field has to
        // be cleared first; otherwise 12 would be joined to the old 20.0.
        field("txtMarginL")->clear();
        QTest::keyClicks(field("txtMarginL"), "12");
        // An empty identifier asks the service for a new template. With t1 left in it, the call
        // would ask for a revision of the first one.
        field("txtUid")->clear();
        QJsonObject reply = m_first;
        reply["Title"] = "新模板";
        reply["Uid"] = "new";
        reply["TemplateUrl"] = pageUrl("/templates/new/");
        // The 300 ms delay keeps the generation under way long enough to see the button disabled
        // and to try a second click. The catalogue queued next already has the new record in third
        // place.
        m_peer->answer(kGenerate, json(reply), 300);
        m_peer->answer(kCatalogue, json(QJsonArray{m_first, m_second, reply}));

        QTest::mouseClick(c->btnGenerateTemplate, Qt::LeftButton);
        QVERIFY(!c->btnGenerateTemplate->isEnabled());
        QTest::mouseClick(c->btnGenerateTemplate, Qt::LeftButton);  // disabled: no second call
        QTRY_VERIFY(c->btnGenerateTemplate->isEnabled());
        QCOMPARE(m_peer->count(kGenerate), 1);
        const QJsonObject sent = m_peer->last(kGenerate).params;
        // All 33 keys of a full record but one: TemplateUrl is given by the service and not sent
        // back to it.
        QCOMPARE(sent.size(), 32);
        QVERIFY(!sent.contains("TemplateUrl"));
        QCOMPARE(sent.value("MarginL").toDouble(), 12.0);
        // The four empty reference fields are left out of the list; sent as zeros they would be
        // lines of their own.
        QCOMPARE(sent.value("HorReflineList").toArray(), (QJsonArray{10, 20}));
        QCOMPARE(sent.value("Uid").toString(), QString());
        // Still 12 and not 12.0: the form was not filled again from the reply, which carries a
        // margin of 20. Only the identifier is taken over.
        QCOMPARE(field("txtMarginL")->text(), u"12"_qs);  // the form keeps what was typed
        QCOMPARE(field("txtUid")->text(), u"new"_qs);     // but for the new identifier

        QCOMPARE(c->webView->lastRequestUrl().toString(), pageUrl("/templates/new/"));
        QTRY_COMPARE(c->cmbTemplateParamList->count(), 3);
        // The new record is third in the reloaded list, hence index 2. The catalogue count below
        // is one call at load and one after the generation.
        QCOMPARE(c->cmbTemplateParamList->currentIndex(), 2);
        QCOMPARE(m_peer->count(kCatalogue), 2);
        QVERIFY(m_dialogs->alerts.isEmpty());
    }

    // Two clicks in a row: the first makes a template, which becomes the current one, and the
    // second makes a new revision of it (生成) or a template of its own (另存为新模板).
    void aGeneratedTemplateBecomesCurrent_data() {
        // The columns are which button makes the second click, the identifier that call must
        // carry, and the template that must be current at the end. For 另存为新模板 the identifier sent
        // is empty although the form holds n1 by then.
        QTest::addColumn<bool>("saveAsNew");
        QTest::addColumn<QString>("secondSent");
        QTest::addColumn<QString>("current");
        QTest::newRow("生成 twice: one template, two revisions") << false << "n1"
                                                                 << "n1";
        QTest::newRow("另存为新模板 forks") << true << ""
                                            << "n2";
    }
    void aGeneratedTemplateBecomesCurrent() {
        QFETCH(bool, saveAsNew);
        QFETCH(QString, secondSent);
        QFETCH(QString, current);
        // The title made here carries the identifier, as in 我的模板 n1, while the form holds 我的模板
        // alone. If the form were refilled from a reply, the title checks below would catch it.
        const auto made = [this](const char* uid) {
            QJsonObject t = m_first;
            t["Uid"] = uid;
            t["Title"] = QStringLiteral("我的模板 %1").arg(uid);
            t["TemplateUrl"] = pageUrl(QStringLiteral("/templates/%1/").arg(uid));
            return t;
        };
        // Fills the form directly instead of viewing the template. No page is loaded and the combo
        // box stays without a selection, so a selection seen later can only come from the
        // generation.
        c->templateParamItem2Form(*c->templateParamList->list().at(0));
        field("txtUid")->clear();
        field("txtTemplateTitle")->setText(QStringLiteral("我的模板"));
        field("txtWriteCount")->clear();
        QTest::keyClicks(field("txtWriteCount"), "2");
        m_peer->answer(kGenerate, json(made("n1")));
        // The new template stands between the two old ones, so the window has to find it in the
        // list; picking the last entry would give the wrong index.
        m_peer->answer(kCatalogue, json(QJsonArray{m_first, made("n1"), m_second}));

        QTest::mouseClick(c->btnGenerateTemplate, Qt::LeftButton);
        QVERIFY(!c->btnSaveAsNewTemplate->isEnabled());  // one generation at a time
        QTRY_COMPARE(field("txtUid")->text(), u"n1"_qs);
        QTRY_COMPARE(c->cmbTemplateParamList->currentIndex(), 1);
        // The first call went out without an identifier, since the field was cleared above. The
        // one now in the field came from the reply.
        QCOMPARE(m_peer->last(kGenerate).params.value("Uid").toString(), QString());
        // Only the identifier changed: the rest is as entered.
        QCOMPARE(field("txtTemplateTitle")->text(), u"我的模板"_qs);
        // The reply is a copy of m_first, whose write count is 3. The 2 that was typed has to
        // survive it.
        QCOMPARE(field("txtWriteCount")->text(), u"2"_qs);

        m_peer->answer(kGenerate, json(made(qPrintable(current))));
        // In both rows this list also holds n2. After 生成 twice the window must still choose n1,
        // though a newer entry ends the list.
        m_peer->answer(kCatalogue, json(QJsonArray{m_first, made("n1"), m_second, made("n2")}));
        QTest::mouseClick(saveAsNew ? c->btnSaveAsNewTemplate : c->btnGenerateTemplate,
                          Qt::LeftButton);
        QTRY_COMPARE(m_peer->count(kGenerate), 2);
        QCOMPARE(m_peer->last(kGenerate).params.value("Uid").toString(), secondSent);
        // Three catalogue calls: one at load and one after each of the two generations. Waiting
        // for the third makes sure the text compared next is not judged against the list from
        // before.
        QTRY_COMPARE(m_peer->count(kCatalogue), 3);
        QTRY_COMPARE(c->cmbTemplateParamList->currentText(), u"我的模板 "_qs + current);
        QCOMPARE(field("txtUid")->text(), current);
        QCOMPARE(field("txtTemplateTitle")->text(), u"我的模板"_qs);
        QTRY_VERIFY(c->btnGenerateTemplate->isEnabled() && c->btnSaveAsNewTemplate->isEnabled());
        QCOMPARE(c->webView->lastRequestUrl().toString(),
                 pageUrl(QStringLiteral("/templates/%1/").arg(current)));
        QVERIFY(m_dialogs->alerts.isEmpty());
    }

    // A catalogue asked for earlier that answers late does not undo the selection.
    void aLateCatalogueLeavesTheSelection() {
        // Queued before the window opens, so the window's own load takes this slow answer and its
        // reload after the generation takes the quick one. The replies thus arrive in the reverse
        // order of their calls.
        m_peer->answer(kCatalogue, json(QJsonArray{m_first}), 600);
        QPointer<ManuScriptGenWindowController> w = openWindow();
        QJsonObject made = m_first;
        made["Uid"] = "n1";
        made["Title"] = "新的";
        m_peer->answer(kGenerate, json(made));
        m_peer->answer(kCatalogue, json(QJsonArray{m_first, made}));
        QTest::mouseClick(w->btnGenerateTemplate, Qt::LeftButton);
        QTRY_COMPARE(w->cmbTemplateParamList->currentIndex(), 1);
        // One call by the window of init(), one by this window at load, one after its generation.
        QTRY_COMPARE(m_peer->count(kCatalogue), 3);
        QTRY_VERIFY(BaseClient::networkManager()->findChildren<QNetworkReply*>().isEmpty());
        // The slow reply lists a single template. Had it been applied when it came, the combo box
        // would hold one entry and the selection of n1 would be gone. This can only be judged once
        // no reply is outstanding, hence the wait above.
        QCOMPARE(w->cmbTemplateParamList->count(), 2);
        QCOMPARE(w->cmbTemplateParamList->currentIndex(), 1);
        w->close();
        QTRY_VERIFY(w.isNull());
    }

    // The page stays on the template the window names: its own address and what lies below
    // it (kept revisions) open; a link anywhere else is refused and the page stays.
    void thePageStaysOnItsTemplate_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("opens");
        // The rows cover a neighbour, the parent folder, the same path under another host name,
        // and a page below the template. The parent row shows that a shared beginning is not
        // enough, and the host row that the path alone does not decide.
        QTest::newRow("another template") << "/templates/t2/" << false;
        QTest::newRow("the folder above") << "/templates/" << false;
        QTest::newRow("another server name") << "localhost" << false;
        QTest::newRow("a kept revision") << "/templates/t1/r/0000abcd/" << true;
    }
    void thePageStaysOnItsTemplate() {
        QFETCH(QString, target);
        QFETCH(bool, opens);
        const QString url =
            target == u"localhost"_qs
                ? QString(pageUrl("/templates/t1/")).replace(u"127.0.0.1"_qs, u"localhost"_qs)
                : pageUrl(target);
        view(0);
        QTRY_VERIFY(c->webView->hasLoadedPage());
        const QUrl shown = c->webView->url();
        // Counted before the click and compared afterwards, not against zero: in the localhost row
        // the path is that of the page already shown, so the peer has been asked for it before.
        const qsizetype asked = m_peer->pagePaths.count(QUrl(url).path());
        // The spy must exist before the link is clicked, or a quick refusal would be missed and
        // the wait would run out.
        QSignalSpy refused(c->webView, &WebView::navigationRefused);
        clickLinkTo(url);
        if (opens) {
            QTRY_COMPARE(c->webView->url().toString(), url);
            QTRY_VERIFY(c->webView->hasLoadedPage());
            QCOMPARE(refused.size(), 0);
        } else {
            // The refusal is awaited before the address is compared; checked at once, the
            // unchanged address would prove nothing, as the script might not have run yet.
            QVERIFY(refused.wait(10000));
            QCOMPARE(refused.first().first().toUrl().toString(), url);
            QCOMPARE(c->webView->url(), shown);
            QCOMPARE(m_peer->pagePaths.count(QUrl(url).path()), asked);
        }
        QCOMPARE(c->lblPageStatus->text(), u"模板：A4 田字格"_qs);
    }

    // No way back to a template shown before: the history is gone and its actions with it.
    void theHistoryLeadsNowhere() {
        view(0);
        QTRY_VERIFY(c->webView->hasLoadedPage());
        view(1);
        QTRY_VERIFY(c->webView->hasLoadedPage());
        // The history and the state of its action change in the engine's own time, so both are
        // polled. They are checked separately because the action could stay enabled although the
        // history is empty.
        QTRY_VERIFY(!c->webView->history()->canGoBack());
        QTRY_VERIFY(!c->webView->pageAction(QWebEnginePage::Back)->isEnabled());
        const qsizetype asked = m_peer->pagePaths.count(u"/templates/t1/"_qs);
        QSignalSpy started(c->webView, &QWebEngineView::loadStarted);
        // Triggered in code, past the disabled menu or button, as a shortcut might do. The path
        // count and the address below show that nothing was fetched or swapped.
        c->webView->triggerPageAction(QWebEnginePage::Back);
        QVERIFY(!started.wait(300));  // a step back would have started by now
        QCOMPARE(m_peer->pagePaths.count(u"/templates/t1/"_qs), asked);
        QCOMPARE(c->webView->url().toString(), pageUrl("/templates/t2/"));
    }

    // A right click on the page opens a Chinese menu with nothing that leaves the page.
    void theContextMenuIsChineseAndHarmless() {
        view(0);
        QTRY_VERIFY(c->webView->hasLoadedPage());
        // The web view takes its input through an inner widget, which it names as its focus proxy.
        // A click sent to the view itself would not reach the page.
        QWidget* surface = c->webView->focusProxy();
        QVERIFY(surface);
        QTest::mouseClick(surface, Qt::RightButton, {}, QPoint(40, 40));
        QMenu* menu = nullptr;
        // The menu opens only after the engine has reported the click back, so it is looked up
        // again on each try until it is there and visible.
        QTRY_VERIFY((menu = c->webView->findChild<QMenu*>()) && menu->isVisible());
        QStringList texts;
        for (QAction* a : menu->actions()) texts << a->text();
        QCOMPARE(texts, QStringList{u"复制"_qs});
        QVERIFY(!menu->actions().first()->isEnabled());  // nothing selected
        menu->close();
        // And what the engine's own menu has is nowhere in it.
        QScopedPointer<QMenu> built(c->webView->createContextMenu());
        for (QAction* a : built->actions())
            for (const char* english : {"Back", "Forward", "Reload", "View", "Save", "Copy"})
                QVERIFY2(!a->text().contains(QLatin1String(english)), qPrintable(a->text()));
    }

    // 导出PDF saves the service's template.pdf as it came, whether the server gives its length
    // or streams it, with the progress shown while it comes.
    void pdfExportSavesTheServicesFile_data() {
        QTest::addColumn<bool>("streamed");
        QTest::newRow("with its length") << false;
        QTest::newRow("streamed without a length") << true;
    }
    void pdfExportSavesTheServicesFile() {
        QFETCH(bool, streamed);
        const QByteArray pdf = smallPdf(3);
        // The file must be longer than three of the peer's pieces. A shorter one could arrive in
        // one go, and the streamed row could not expect at least three progress signals.
        QVERIFY(pdf.size() > 3 * GeneratorPeer::kPieceBytes);
        Delivery delivery{pdf};
        delivery.streamed = streamed;
        m_peer->deliveries.insert(QStringLiteral("/templates/t1/template.pdf"), delivery);
        view(0);
        const QString path = m_dir->filePath(QStringLiteral("导出.pdf"));
        // The panel's answer has to be scripted before the click, as the panel is opened within
        // it.
        m_dialogs->setNextSaveFile(path);
        QSignalSpy progress(c, &ManuScriptGenWindowController::pdfDownloadProgress);
        QSignalSpy finished(c, &ManuScriptGenWindowController::pdfExportFinished);
        QStringList shown;
        // The label is read at the moment of the signal, so it must already show the new progress
        // when the signal goes out. Reading it after the export would only give the text it
        // returns to.
        connect(c, &ManuScriptGenWindowController::pdfDownloadProgress, this,
                [&] { shown << c->lblPageStatus->text(); });

        QTest::mouseClick(c->btnExportPdf, Qt::LeftButton);
        QCOMPARE(m_dialogs->saveRequests.last().allowedFileTypes, QStringList{"pdf"});
        // The proposed name is the title of the shown template with .pdf added.
        QCOMPARE(m_dialogs->saveRequests.last().nameFieldStringValue, u"A4 田字格.pdf"_qs);
        // The state while the download runs, checked before the event loop can bring the first
        // byte: export is locked, and cancel and progress are shown.
        QVERIFY(c->isExportingPdf());
        QVERIFY(!c->btnExportPdf->isEnabled());
        QVERIFY(c->btnCancelPdf->isVisible());
        QVERIFY(c->pdfProgress->isVisible());
        QVERIFY(finished.wait(10000));
        // The signal carries the outcome and the path. The file is then compared byte for byte, so
        // the PDF is stored as received and not written anew.
        QCOMPARE(finished.first(), (QVariantList{true, path}));
        QCOMPARE(readFile(path), pdf);
        // One single request: the size is not asked for beforehand.
        QCOMPARE(m_peer->fileRequests, QStringList{u"/templates/t1/template.pdf"_qs});

        QVERIFY(progress.size() >= (streamed ? 3 : 1));
        const QVariantList last = progress.last();
        QCOMPARE(last.at(0).toLongLong(), pdf.size());
        // With no length from the server the total is reported as -1, which receivers must treat
        // as unknown and not use to work out a percentage.
        QCOMPARE(last.at(1).toLongLong(), streamed ? -1 : pdf.size());
        // The third value is the number of pages found in what has arrived so far, and ends at the
        // three pages of the sample.
        QCOMPARE(last.at(2).toInt(), 3);
        // Without a length: what came, and the pages so far; with it: of how much.
        QVERIFY2(shown.last().startsWith(u"正在下载 PDF："_qs), qPrintable(shown.last()));
        // The sample is so small that its size rounds to 0.0 MB. The page count is then the part
        // of the text that shows movement.
        QVERIFY2(shown.last().contains(streamed ? u"已接收 0.0 MB，3 页"_qs : u"MB"_qs),
                 qPrintable(shown.last()));
        QCOMPARE(alertTexts(), QStringList{u"提示|PDF 已导出（3 页）："_qs + path});
        // The exported file is the only one in the folder, so whatever the download used on the
        // way has been renamed or removed.
        QCOMPARE(filesInDir(), QStringList{u"导出.pdf"_qs});
        QVERIFY(!c->isExportingPdf());
        QVERIFY(c->btnExportPdf->isEnabled());
        QVERIFY(!c->btnCancelPdf->isVisible());
        QVERIFY(!c->pdfProgress->isVisible());
        QCOMPARE(c->lblPageStatus->text(), u"模板：A4 田字格"_qs);
    }

    // Whatever goes wrong, the user reads why, no part of the download is left, and a file
    // of that name from before stays as it was.
    void pdfExportFailureLeavesNoFile_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("streamed");
        // Where the peer breaks off, in bytes; -1 sends the body whole. The two cut rows stop
        // halfway through the sample.
        QTest::addColumn<qsizetype>("cutAt");
        QTest::addColumn<QString>("reason");
        const QByteArray pdf = smallPdf(3);
        QTest::newRow("HTTP 500") << 500 << QByteArray("internal error") << false << qsizetype(-1)
                                  << u"模板服务器出错了（HTTP 500）"_qs;
        QTest::newRow("HTTP 404") << 404 << QByteArray("not found") << false << qsizetype(-1)
                                  << u"模板服务器上没有这个模板的 PDF（HTTP 404）"_qs;
        // An HTML page with status 200, such as a login page, looks like success by its status. It
        // has to be told apart by its content; the same goes for the empty body in the next row.
        QTest::newRow("a page, not a PDF")
            << 200 << QByteArray("<!DOCTYPE html><html>登录</html>") << true << qsizetype(-1)
            << u"模板服务器送来的不是 PDF 文件"_qs;
        QTest::newRow("nothing") << 200 << QByteArray() << false << qsizetype(-1)
                                 << u"模板服务器送来的不是 PDF 文件"_qs;
        // The two cut rows give different reasons. A stream without a length can end early without
        // any network error, so the end of the PDF itself has to be looked for; with a length
        // given, the network layer reports the broken connection.
        QTest::newRow("stream cut off")
            << 200 << pdf << true << pdf.size() / 2 << u"PDF 没有下载完整"_qs;
        QTest::newRow("cut off before its length")
            << 200 << pdf << false << pdf.size() / 2 << u"与模板服务器的连接出错了"_qs;
    }
    void pdfExportFailureLeavesNoFile() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, streamed);
        QFETCH(qsizetype, cutAt);
        QFETCH(QString, reason);
        m_peer->deliveries.insert(QStringLiteral("/templates/t1/template.pdf"),
                                  Delivery{body, status, "text/html", streamed, cutAt});
        view(0);
        // The target exists beforehand with known content. It must come through each failure
        // unchanged, so the download may not open or empty this file before it has been received
        // and checked.
        const QString path = writeText(QStringLiteral("导出.pdf"), "上次导出的文件");
        m_dialogs->setNextSaveFile(path);
        QSignalSpy finished(c, &ManuScriptGenWindowController::pdfExportFinished);
        QTest::mouseClick(c->btnExportPdf, Qt::LeftButton);
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().first().toBool(), false);
        QCOMPARE(m_dialogs->alerts.size(), 1);
        QCOMPARE(m_dialogs->alerts.first().message, u"错误"_qs);
        const QString shown = m_dialogs->alerts.first().information;
        // Compared by its beginning, as more text may follow the reason.
        QVERIFY2(shown.startsWith(u"PDF 导出失败，原因："_qs + reason), qPrintable(shown));
        QCOMPARE(readFile(path), QByteArray("上次导出的文件"));
        QCOMPARE(filesInDir(), QStringList{u"导出.pdf"_qs});
        QVERIFY(c->btnExportPdf->isEnabled());
        QVERIFY(!c->pdfProgress->isVisible());
    }

    // 取消 stops the download at once: no message, no file, the window ready again.
    void pdfExportCanBeCancelled() {
        Delivery slow{smallPdf(2)};
        // The peer holds its answer for two seconds, so cancelling happens while the window waits
        // for the first byte.
        slow.delayMs = 2000;
        m_peer->deliveries.insert(QStringLiteral("/templates/t1/template.pdf"), slow);
        view(0);
        const QString path = m_dir->filePath(QStringLiteral("导出.pdf"));
        m_dialogs->setNextSaveFile(path);
        QSignalSpy finished(c, &ManuScriptGenWindowController::pdfExportFinished);
        QTest::mouseClick(c->btnExportPdf, Qt::LeftButton);
        // Waits until the request has reached the peer. Cancelled before that, the test would not
        // cover a download that is really under way.
        QTRY_COMPARE(m_peer->fileRequests.size(), 1);
        QVERIFY(c->btnCancelPdf->isVisible());
        QTest::mouseClick(c->btnCancelPdf, Qt::LeftButton);
        // Checked right after the click without any wait: cancelling reports its end and restores
        // the buttons within the click itself, not when the network gets round to it.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), false);
        QVERIFY(!c->isExportingPdf());
        QVERIFY(c->btnExportPdf->isEnabled());
        QVERIFY(!c->btnCancelPdf->isVisible());
        QVERIFY(!c->pdfProgress->isVisible());
        QVERIFY(m_dialogs->alerts.isEmpty());
        QCOMPARE(filesInDir(), QStringList());
        // The reply object must go as well, long before the two seconds are up; a cancelled
        // download is not left running unseen.
        QTRY_VERIFY(BaseClient::networkManager()->findChildren<QNetworkReply*>().isEmpty());
    }

    // The page's 打印全部页面 downloads the service's PDF and hands it to the system's viewer at
    // once, without the page's own handler (which loads every sheet first); without a viewer,
    // the user is told where the file is.
    void printingHandsThePdfToTheViewer_data() {
        QTest::addColumn<bool>("viewerOpens");
        QTest::newRow("a viewer takes it") << true;
        QTest::newRow("no viewer") << false;
    }
    void printingHandsThePdfToTheViewer() {
        QFETCH(bool, viewerOpens);
        const QByteArray tmp = qgetenv("TMPDIR");
        // The PDF for printing is kept below the system's temporary folder. Pointing TMPDIR at the
        // test's own folder keeps the file out of the real one, and the folder removes it at the
        // end; the guard puts the variable back even when a check returns early.
        qputenv("TMPDIR", m_dir->path().toUtf8());
        const auto restore = qScopeGuard([&] { qputenv("TMPDIR", tmp); });
        const QByteArray pdf = smallPdf(2);
        m_peer->servePdf(QStringLiteral("/templates/t1/"), pdf);
        // Puts a small page in place of the peer's usual one, with a button of the id "print" and
        // a click handler of its own. The window has to take the click over before that handler.
        m_peer->deliveries.insert(
            QStringLiteral("/templates/t1/"),
            Delivery{u"<!DOCTYPE html><html><body><button id=\"print\">打印全部页面</button>"
                     "<script>document.getElementById('print').addEventListener('click',"
                     " () => { document.title = 'loading every sheet'; });</script>"
                     "</body></html>"_qs.toUtf8(),
                     200, "text/html; charset=utf-8"});
        // What the scripted system answers when it is asked to open the file: taken, or no viewer
        // there.
        m_dialogs->openUrlAnswer = viewerOpens;
        view(0);
        QTRY_VERIFY(c->webView->hasLoadedPage());
        QSignalSpy printed(c, &ManuScriptGenWindowController::printFinished);
        // Clicks the button from within the page, the way a user's click arrives there. What
        // follows is asynchronous, so the spy was set up before.
        c->webView->page()->runJavaScript(
            QStringLiteral("document.getElementById('print').click()"));
        QVERIFY(printed.wait(10000));
        // The print counts as finished in both rows; its flag says whether a viewer took the file,
        // not whether the download worked.
        QCOMPARE(printed.first().first().toBool(), viewerOpens);
        QCOMPARE(m_dialogs->openedUrls.size(), 1);
        const QString file = m_dialogs->openedUrls.first().toLocalFile();
        QCOMPARE(QFileInfo(file).absolutePath(),
                 QFileInfo(ManuScriptGenWindowController::printFolder()).absoluteFilePath());
        // Makes sure that the changed TMPDIR was in effect, so the file compared is not one from
        // an earlier run.
        QVERIFY(file.startsWith(m_dir->path()));
        QCOMPARE(QFileInfo(file).fileName(), u"A4 田字格.pdf"_qs);
        QCOMPARE(readFile(file), pdf);
        // Printing opens no save panel. In the row without a viewer the downloaded file stays
        // where it is, because the alert tells the user its path.
        QVERIFY(m_dialogs->saveRequests.isEmpty());
        if (viewerOpens) {
            QVERIFY(m_dialogs->alerts.isEmpty());
        } else {
            QCOMPARE(m_dialogs->alerts.size(), 1);
            QVERIFY(m_dialogs->alerts.first().information.startsWith(
                u"没能打开系统的 PDF 查看器。PDF 已下载到："_qs + file));
        }
        QVERIFY(c->btnExportPdf->isEnabled());
    }

    void failedGenerationChangesNeitherPageNorCatalogue() {
        view(0);
        QTRY_VERIFY(c->webView->hasLoadedPage());
        // The service reports a refusal in the body of an ordinary reply, by the Exception flag
        // and its message. The alert shows that message word for word.
        m_peer->answer(kGenerate, R"({"Exception": true, "ExceptionMessage": "边距太大"})");
        QTest::mouseClick(c->btnGenerateTemplate, Qt::LeftButton);
        QTRY_COMPARE(alertTexts(), QStringList{u"生成失败|边距太大"_qs});
        QVERIFY(c->btnGenerateTemplate->isEnabled());
        // One request, the one made by view(0): the failed generation neither loads nor reloads
        // the page.
        QCOMPARE(c->webView->requestCount(), 1);
        QCOMPARE(c->webView->lastRequestUrl().toString(), pageUrl("/templates/t1/"));
        QCOMPARE(c->cmbTemplateParamList->currentIndex(), 0);
        QTest::qWait(100);  // a catalogue call would have gone out by now
        QCOMPARE(m_peer->count(kCatalogue), 1);
    }

    void someoneElsesTemplateCanBeSavedAsANewOne_data() {
        QTest::addColumn<bool>("accept");
        QTest::newRow("saved as a new template") << true;
        QTest::newRow("left alone") << false;
    }

    void someoneElsesTemplateCanBeSavedAsANewOne() {
        QFETCH(bool, accept);
        view(0);
        const QString uid = field("txtUid")->text();
        QVERIFY(!uid.isEmpty());
        // The message alone is not enough: the offer to save as a new template depends on the
        // error code in the reply. The failed generation in the test before has no code and ends
        // with a plain alert.
        m_peer->answer(
            kGenerate,
            QByteArray(
                R"({"Exception": true, "ExceptionMessage": "无权修改此模板", "ErrorCode": )") +
                QByteArray::number(wire::ErrorCode::NotYourTemplate) + '}');
        QJsonObject made = m_first;
        made["Uid"] = "mine";
        made["TemplateUrl"] = pageUrl("/templates/mine/");
        // The answer to the second generation, taken only when the offer is accepted. In the other
        // row it stays queued until the next test resets the peer.
        m_peer->answer(kGenerate, json(made));
        m_peer->answer(kCatalogue, json(QJsonArray{m_first, m_second, made}));
        // Queued before the click, since the question comes up while the first reply is handled.
        m_dialogs->confirmAnswers.enqueue(accept);

        QTest::mouseClick(c->btnGenerateTemplate, Qt::LeftButton);
        QTRY_COMPARE(m_dialogs->confirms.size(), 1);
        QCOMPARE(m_dialogs->confirms.first().information,
                 u"无权修改此模板。\n要把当前参数另存为一个新模板吗？"_qs);
        QTRY_COMPARE(m_peer->count(kGenerate), accept ? 2 : 1);
        // Accepting sends the same form with an empty identifier, so the service makes a new
        // template. After declining, the last call is still the first one, with the other user's
        // identifier.
        QCOMPARE(m_peer->last(kGenerate).params.value("Uid").toString(), accept ? QString() : uid);
        QTRY_VERIFY(c->btnGenerateTemplate->isEnabled());
        // The new template is the current one; left alone, the form still names the other.
        QCOMPARE(field("txtUid")->text(), accept ? u"mine"_qs : uid);
        if (accept) {
            QTRY_COMPARE(c->webView->lastRequestUrl().toString(), pageUrl("/templates/mine/"));
            QTRY_COMPARE(c->cmbTemplateParamList->currentIndex(), 2);
        } else {
            QCOMPARE(c->cmbTemplateParamList->currentIndex(), 0);
        }
        // The question takes the place of the alert; the user does not get both.
        QVERIFY(m_dialogs->alerts.isEmpty());
    }

    // The page is asked for with the app's session, as the service's view address needs; once
    // the client holds no session, neither does the page.
    void thePageCarriesTheSession() {
        // The jar is shared by the whole process, so a session set here would be sent in later
        // tests too. It is emptied before the test and, by the guard, after it on each way out.
        QNetworkCookieJar* jar = BaseClient::networkManager()->cookieJar();
        const QUrl service(m_peer->baseUrl());
        const auto forget = [jar, service] {
            for (const QNetworkCookie& cookie : jar->cookiesForUrl(service))
                jar->deleteCookie(cookie);
        };
        forget();
        const auto forgetAtEnd = qScopeGuard(forget);
        QNetworkCookie session("scribora_session", "v1ew");
        // The page must get the session although scripts may not read it, so the window has to
        // hand the cookie itself to the web engine.
        session.setHttpOnly(true);
        QVERIFY(jar->setCookiesFromUrl({session}, service));
        const auto cookieOfPage = [this](const QString& path) {
            // The peer records paths and cookies side by side, so one index serves both lists; the
            // first request for the path counts. The special text tells "never asked for" from
            // "asked for without a cookie", which is an empty value.
            const qsizetype at = m_peer->pagePaths.indexOf(path);
            return at < 0 ? QByteArray("(not asked for)") : m_peer->pageCookies.at(at);
        };

        view(0);
        QTRY_VERIFY(c->webView->hasLoadedPage());
        QCOMPARE(cookieOfPage(u"/templates/t1/"_qs), QByteArray("scribora_session=v1ew"));

        forget();
        view(1);
        QTRY_COMPARE(c->webView->lastRequestUrl().toString(), pageUrl("/templates/t2/"));
        QTRY_VERIFY(c->webView->hasLoadedPage());
        // The web engine keeps cookies in a store of its own, where the session of the first page
        // would live on. An empty value shows that it was taken out there before the second page
        // was asked for.
        QCOMPARE(cookieOfPage(u"/templates/t2/"_qs), QByteArray());
    }

    void linksAreRenewedAndRevoked_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("confirmation");  // -1: none asked for; else the answer
        QTest::addColumn<QByteArray>("reply");  // empty: no call goes out
        QTest::addColumn<QString>("alert");
        QTest::addColumn<QString>("shownPath");  // the page shown afterwards
        const QJsonObject renewed{
            {"Uid", "t1"}, {"Title", "A4 田字格"}, {"TemplateUrl", pageUrl("/t/k2/templates/t1/")}};
        const QJsonObject revoked{
            {"Uid", "t1"}, {"Title", "A4 田字格"}, {"TemplateUrl", pageUrl("/templates/t1/")}};
        // A renewed link comes back as an address with a new part ahead of the template's path,
        // and the shown page must move to it. A revoked one comes back as the plain address.
        QTest::newRow("renewed")
            << "RenewTemplateLink" << -1 << json(renewed)
            << u"提示|模板“A4 田字格”的链接已更新，旧链接已失效。\n新链接："_qs +
                   pageUrl("/t/k2/templates/t1/")
            << "/t/k2/templates/t1/";
        QTest::newRow("revoked") << "RevokeTemplateLink" << 1 << json(revoked)
                                 << u"提示|模板“A4 田字格”的链接已停用。"_qs << "/templates/t1/";
        QTest::newRow("revoking cancelled")
            << "RevokeTemplateLink" << 0 << QByteArray() << QString() << "/templates/t1/";
        QTest::newRow("refused")
            << "RenewTemplateLink" << -1
            << QByteArray(R"({"Exception": true, "ExceptionMessage": "无权更改此模板的链接",)"
                          R"( "ErrorCode": 1006})")
            << u"链接未更改|无权更改此模板的链接"_qs << "/templates/t1/";
    }

    void linksAreRenewedAndRevoked() {
        QFETCH(QString, method);
        QFETCH(int, confirmation);
        QFETCH(QByteArray, reply);
        QFETCH(QString, alert);
        QFETCH(QString, shownPath);
        view(0);
        QTRY_VERIFY(c->webView->hasLoadedPage());
        QPushButton* button =
            method == QLatin1String("RenewTemplateLink") ? c->btnRenewLink : c->btnRevokeLink;
        // The 200 ms delay leaves time to look at the call in flight and at the two disabled
        // buttons.
        if (!reply.isEmpty()) m_peer->answer(method, reply, 200);
        // Only revoking asks first, as it shuts out people who already hold the link. For renewing
        // no answer is queued, and the count of questions must stay at 0.
        if (confirmation >= 0) m_dialogs->confirmAnswers.enqueue(confirmation == 1);

        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(m_dialogs->confirms.size(), confirmation >= 0 ? 1 : 0);
        if (confirmation >= 0)
            QCOMPARE(m_dialogs->confirms.first().information,
                     u"停用模板“A4 田字格”的链接后，已经发出的链接立即失效，"
                     u"之后只有登录的用户才能查看此模板。\n要停用吗？"_qs);
        // The user said no: no call may have been made, which can be read at once from the replies
        // in flight, and the buttons stay usable.
        if (reply.isEmpty()) {
            QCOMPARE(callsInFlight(), QStringList());
            QVERIFY(button->isEnabled());
            QVERIFY(m_dialogs->alerts.isEmpty());
            return;
        }
        // One call at a time.
        QCOMPARE(callsInFlight(), QStringList{method});
        QVERIFY(!c->btnRenewLink->isEnabled());
        QVERIFY(!c->btnRevokeLink->isEnabled());
        QTRY_COMPARE(alertTexts(), QStringList{alert});
        QVERIFY(c->btnRenewLink->isEnabled());
        QVERIFY(c->btnRevokeLink->isEnabled());
        QCOMPARE(m_peer->count(method), 1);
        QCOMPARE(m_peer->last(method).params, (QJsonObject{{"Uid", "t1"}}));
        // The shown template follows its new address; the catalogue comes again with it.
        QCOMPARE(c->webView->lastRequestUrl().toString(), pageUrl(shownPath));
        // A refusal is known by the beginning of its alert. After it the catalogue is not asked
        // for again and the count stays at 1; after a change it is 2, since the records carry the
        // new address.
        const bool changed = !alert.startsWith(u"链接未更改"_qs);
        QTRY_COMPARE(m_peer->count(kCatalogue), changed ? 2 : 1);
        QCOMPARE(c->cmbTemplateParamList->currentIndex(), 0);

        // Nothing selected: nothing to change.
        c->cmbTemplateParamList->setCurrentIndex(-1);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(alertTexts().last(), u"提示|请先在模板列表中选择一个模板"_qs);
        QCOMPARE(m_peer->count(method), 1);
    }

    void pageAddressEncoding_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("loaded");
        // A raw space is encoded as %20 before the page is asked for.
        QTest::newRow("space") << "/templates/a b/"
                               << "/templates/a%20b/";
        // The address is taken as plain text that has not been encoded yet, so its percent sign is
        // encoded too and %20 becomes %2520. The service must therefore send addresses unencoded.
        QTest::newRow("encoded space") << "/templates/a%20b/"
                                       << "/templates/a%2520b/";
        QTest::newRow("no address") << ""
                                    << "";
    }
    void pageAddressEncoding() {
        QFETCH(QString, path);
        QFETCH(QString, loaded);
        const QString address = path.isEmpty() ? QString() : pageUrl(path);
        // The reply has no field but the address. The window has to cope with a record that lacks
        // all others.
        m_peer->answer(kGenerate, json(QJsonObject{{"TemplateUrl", address}}));
        QTest::mouseClick(c->btnGenerateTemplate, Qt::LeftButton);
        // The catalogue is asked for again even when the address makes no URL.
        QTRY_COMPARE(m_peer->count(kCatalogue), 2);
        if (loaded.isEmpty()) {
            // An empty address starts no load at all, not even of a blank page.
            QCOMPARE(c->webView->requestCount(), 0);
        } else {
            QCOMPARE(c->webView->requestCount(), 1);
            QCOMPARE(QString::fromLatin1(c->webView->lastRequestUrl().toEncoded()),
                     pageUrl(loaded));
        }
    }

    void failedAndTimedOutLoadsSaySo() {
        // Progress shows while a page loads and goes when it is in.
        bool progressWhileLoading = false;
        // The bar is looked at when the load starts, because a page from loopback may be in before
        // a later check could see it.
        connect(c->webView, &QWebEngineView::loadStarted, this,
                [&] { progressWhileLoading = c->webView->isProgressVisible(); });
        view(0);
        QTRY_VERIFY(c->webView->hasLoadedPage());
        QVERIFY(progressWhileLoading);
        QVERIFY(!c->webView->isProgressVisible());
        QCOMPARE(c->webView->noticeText(), QString());

        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        // Listening briefly yields a free port number, and closing it leaves nobody there, so the
        // connection is refused at once instead of running into a timeout.
        closed.close();
        c->loadTemplateUrl(QStringLiteral("http://127.0.0.1:%1/templates/x/").arg(port));
        QTRY_VERIFY(c->webView->noticeText().startsWith(u"无法连接到模板服务器"_qs));

        // A server that never answers: the view gives up at the deadline and says so.
        QTcpServer silent;
        // This server accepts the connection but sends nothing, so only the deadline of 500 ms
        // given to loadRequest() can end the load.
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        c->webView->loadRequest(
            QUrl(QStringLiteral("http://127.0.0.1:%1/slow/").arg(silent.serverPort())), 500);
        // A new request clears the notice of the failed one before it straight away, so the text
        // seen next belongs to this load.
        QCOMPARE(c->webView->noticeText(), QString());
        QTRY_VERIFY(c->webView->noticeText().startsWith(u"模板页面载入超时"_qs));
        QVERIFY(!c->webView->isProgressVisible());
    }

    void upload_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("count");
        QTest::newRow("chars.txt") << "chars.txt"
                                   << "chars" << u"永和九年"_qs << "4";
        // One character a line, as tables come: line breaks are no characters.
        QString lines;
        // Takes 3755 characters in a row from 一 on, each on a line of its own with CR and LF.
        // Counting the breaks as well would give 11,265; the expected notice says 3,755, with a
        // separator for thousands.
        for (char32_t ch = U'一'; ch < U'一' + 3755; ++ch)
            lines += QString::fromUcs4(&ch, 1) + u"\r\n"_qs;
        // Only the last ending is cut from the file name to make the title, so a.b.txt becomes
        // a.b.
        QTest::newRow("a.b.txt") << "a.b.txt"
                                 << "a.b" << lines << "3,755";
    }
    // The notice says how much was read, and the new table is the one the next 生成 uses,
    // whatever was chosen before.
    void upload() {
        QFETCH(QString, fileName);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QString, count);
        QComboBox* tables = ctl<QComboBox>("cmbTemplateFontTable");
        // Selects another table first, so the selection seen afterwards has to come from the
        // upload.
        tables->setCurrentIndex(0);
        m_dialogs->setNextOpenFile(writeText(fileName, text.toUtf8()));
        // The new table comes second of three, between old ones. It has to be found by its title,
        // as neither the first nor the last entry would be right.
        m_peer->answer(kTables, json(named("Title", {"GB2312", title, "GB2312一级"})));
        QTest::mouseClick(c->btnUploadFontTable, Qt::LeftButton);
        QTRY_COMPARE(alertTexts(), QStringList{u"提示|上传完成：读取了 %1 个字符"_qs.arg(count)});
        QCOMPARE(m_dialogs->alerts.first().icon, AlertIcon::Information);
        QCOMPARE(m_dialogs->openRequests.first().allowedFileTypes, QStringList{"txt"});
        QCOMPARE(m_dialogs->openRequests.first().allowsMultipleSelection, false);
        const QJsonObject sent = m_peer->last(kUpload).params;
        // QJsonObject returns its keys sorted, so this comparison fixes which fields are sent but
        // says nothing of their order.
        QCOMPARE(sent.keys(), (QStringList{"Base64Text", "FileName", "Title"}));
        QCOMPARE(sent.value("Title").toString(), title);
        QCOMPARE(sent.value("FileName").toString(), fileName);
        // The bytes of the file go up as they are, line breaks included; leaving them out applies
        // only to the count in the notice.
        QCOMPARE(sent.value("Base64Text").toString(),
                 QString::fromLatin1(text.toUtf8().toBase64()));
        // Only the table list comes again, and the new table is selected in it.
        QTRY_COMPARE(tables->count(), 3);
        QCOMPARE(tables->currentIndex(), 1);
        QCOMPARE(tables->currentText(), title);
        QCOMPARE(c->form2TemplateParamItem()->FontTableTitle(), title);
        // One table call at load and one after the upload. The fonts are not asked for again, so a
        // font list the user has refreshed or typed over is left alone.
        QCOMPARE(m_peer->count(kTables), 2);
        QCOMPARE(m_peer->count(kFonts), 1);
        QCOMPARE(ctl<QComboBox>("cmbTemplateFont")->count(), 3);
    }

    // Each refusal names the file chosen for it, even when another upload went out meanwhile.
    void uploadRefusalsNameTheirOwnFiles() {
        // The first refusal is held back for 500 ms, so the second upload overtakes it and the
        // alerts come in reverse order. A file name kept in one shared place would be wrong in the
        // later alert.
        m_peer->answer(kUpload, R"({"Exception": true, "ExceptionMessage": "重复的字表"})", 500);
        m_peer->answer(kUpload, R"({"Exception": true, "ExceptionMessage": "字表为空"})");
        m_dialogs->setNextOpenFile(writeText("first.txt", "一"));
        QTest::mouseClick(c->btnUploadFontTable, Qt::LeftButton);
        // The second upload starts only once the peer has the first. Otherwise the two could
        // arrive in either order and take each other's answers.
        QTRY_COMPARE(m_peer->count(kUpload), 1);
        m_dialogs->setNextOpenFile(writeText("second.txt", "二"));
        QTest::mouseClick(c->btnUploadFontTable, Qt::LeftButton);
        QTRY_COMPARE(m_dialogs->alerts.size(), 2);
        QCOMPARE(alertTexts(),
                 (QStringList{u"错误|字表文件：second.txt 上传失败，原因：字表为空"_qs,
                              u"错误|字表文件：first.txt 上传失败，原因：重复的字表"_qs}));
        // A refused upload adds no table, so the list is not asked for again: one call, from the
        // load.
        QCOMPARE(m_peer->count(kTables), 1);
    }

    void uploadThatCannotReadSendsNothing() {
        // Cancelling the panel is no error and gives no alert. A chosen file that cannot be read
        // does, and names the reason.
        m_dialogs->setNextOpenCancel();
        QTest::mouseClick(c->btnUploadFontTable, Qt::LeftButton);
        QVERIFY(m_dialogs->alerts.isEmpty());

        m_dialogs->setNextOpenFile(m_dir->filePath(QStringLiteral("missing.txt")));
        QTest::mouseClick(c->btnUploadFontTable, Qt::LeftButton);
        QCOMPARE(m_dialogs->alerts.size(), 1);
        QCOMPARE(m_dialogs->alerts.first().message, u"错误"_qs);
        QVERIFY(m_dialogs->alerts.first().information.startsWith(u"文件读取失败，原因：fail: "_qs));
        // Nothing can be waited for when nothing should happen, so the test allows 100 ms in which
        // an upload would have reached the peer.
        QTest::qWait(100);
        QCOMPARE(m_peer->count(kUpload), 0);
    }

    void secondListReplyReplacesTheEntries() {
        QComboBox* fonts = ctl<QComboBox>("cmbTemplateFont");
        // This text is in neither the old list nor the new one. It must stay, as the font field is
        // free to type in and a refresh replaces only the choices.
        fonts->setEditText(QStringLiteral("手输的字体"));
        m_peer->answer(kFonts, json(named("FontName", {"仿宋", "隶书"})));
        QTest::mouseClick(c->btnRefreshFontList, Qt::LeftButton);
        QTRY_COMPARE(entries(fonts), (QStringList{"仿宋", "隶书"}));
        QCOMPARE(fonts->currentText(), u"手输的字体"_qs);
        QCOMPARE(m_peer->count(kTables), 1);
        QCOMPARE(entries(ctl<QComboBox>("cmbTemplateFontTable")),
                 (QStringList{"GB2312", "GB2312一级"}));
    }

    void colourPanelServesTheLastPressedButton() {
        ColorWell* out = ctl<ColorWell>("cwOutFrameColor");
        ColorWell* in = ctl<ColorWell>("cwInFrameColor");
        ColorPanel* panel = ColorPanel::shared();
        // Starts in another mode, so that the RGB mode seen after the press was set by the button.
        panel->setMode(ColorPanel::GrayMode);
        QTest::mouseClick(c->btnOutFrameColor, Qt::LeftButton);
        QCOMPARE(panel->mode(), int(ColorPanel::RGBMode));
        QVERIFY(panel->isVisible());
        panel->setColor(Qt::red);
        // Two colours in a row, as when dragging in the panel: the well follows each and ends with
        // the last.
        panel->setColor(Qt::yellow);
        QCOMPARE(out->color(), QColor(Qt::yellow));
        // The other well keeps the black it starts with. One panel serves both, so the button
        // pressed last decides where a colour goes.
        QCOMPARE(in->color(), QColor(Qt::black));

        QTest::mouseClick(c->btnInFrameColor, Qt::LeftButton);
        panel->setColor(Qt::blue);
        QCOMPARE(in->color(), QColor(Qt::blue));
        QCOMPARE(out->color(), QColor(Qt::yellow));
        const auto read = c->form2TemplateParamItem();
        // Colours are written into the record as # with six upper-case digits, the form in which
        // the service sends them.
        QCOMPARE(read->OutFrameColor(), u"#FFFF00"_qs);
        QCOMPARE(read->InFrameColor(), u"#0000FF"_qs);
        // The panel is shared by the process and is not closed with the window, so it is hidden
        // here lest it stay open over the tests that follow.
        panel->dialog()->hide();
    }

    void typingRefreshesOnlyItsLabel() {
        QLineEdit* margin = field("txtMarginL");
        QTest::keyClicks(margin, "72");
        QCOMPARE(label("lblMarginL"), u"2.54"_qs);
        margin->clear();
        // Letters can be typed, as the field does not block them, and give 0 in the label.
        QTest::keyClicks(margin, "abc");
        QCOMPARE(label("lblMarginL"), u"0"_qs);
        QTest::keyClicks(field("txtHorRefline4"), "36");
        QCOMPARE(label("lblHorRefline4"), u"1.27"_qs);
        const QString before = label("lblMarginT");
        // This field is a ratio and not a length, so it has no centimetre label of its own, and
        // typing in it must leave others as they were.
        QTest::keyClicks(field("txtWidthInRadio"), "72");
        QCOMPARE(label("lblMarginT"), before);
        // Text set by code is no edit of the user's.
        field("txtMarginR")->setText(QStringLiteral("72"));
        QCOMPARE(label("lblMarginR"), u"0"_qs);
    }

    void refusedNumbersAreMarked_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("marked");
        QTest::newRow("unit") << "txtMarginL"
                              << "12px" << true;
        QTest::newRow("comma") << "txtTipSize"
                               << "1,5" << true;
        // A count must be whole: even 7.0 is refused, though its value is.
        QTest::newRow("fraction count") << "txtWriteCount"
                                        << "7.0" << true;
        // Full-width digits come easily from a Chinese input method and look like a number, yet
        // they are refused and marked.
        QTest::newRow("full-width line") << "txtHorRefline1" << u"１０"_qs << true;
        QTest::newRow("number") << "txtMarginL"
                                << "12" << false;
        QTest::newRow("empty") << "txtMarginL"
                               << "" << false;
    }
    void refusedNumbersAreMarked() {
        QFETCH(QString, control);
        QFETCH(QString, text);
        QFETCH(bool, marked);
        QLineEdit* f = c->formControl<QLineEdit>(control);
        QVERIFY(f);
        const QString hint = TemplateForm::fieldHint(control);
        QVERIFY(!hint.isEmpty());
        // Set by code and still marked: the mark follows any change of the text, unlike the
        // centimetre label, which follows typing alone.
        f->setText(text);
        QCOMPARE(f->property("refused").toBool(), marked);
        // A refused text says why instead of the field's hint.
        QCOMPARE(f->toolTip() != hint, marked);
        QCOMPARE(f->styleSheet().contains(u"border"_qs), marked);
        if (marked) {
            // The record still takes 0 (or leaves the line out).
            QVERIFY(f->toolTip().contains(text));
            const auto read = c->form2TemplateParamItem();
            // The rest of the form is empty and reads as 0, so the sum is 0 whichever of the three
            // fields the row fills. The refused reference line is left out of the list and not
            // taken as 0.
            QCOMPARE(read->MarginL() + read->TipSize() + float(read->WriteCount()), 0.f);
            QVERIFY(read->HorReflineList().isEmpty());
            // A good value takes the mark away again and brings back the usual hint.
            f->setText(QStringLiteral("5"));
            QCOMPARE(f->property("refused").toBool(), false);
            QCOMPARE(f->toolTip(), hint);
        }
    }

    // Every field says on one line what it holds; every px field names its unit, and typing
    // in it shows the length in centimetres beside it.
    void everyFieldExplainsItself() {
        for (const TemplateForm::FormField& f : TemplateForm::formFields()) {
            auto* control = c->formControl<QWidget>(QString::fromLatin1(f.control));
            QVERIFY2(control, f.control);
            QVERIFY2(!control->toolTip().isEmpty(), f.control);
            QVERIFY2(!control->toolTip().contains(u'\n'), f.control);
        }
        // The px fields to type into; of the reference lines the first and the last stand for the
        // six.
        const QStringList pxFields{
            "txtMarginL",       "txtMarginT",      "txtMarginR",     "txtMarginB",
            "txtPaddingX",      "txtPaddingY",     "txtWidthOut",    "txtHeightOut",
            "txtTipSize",       "txtTipOffsetX",   "txtTipOffsetY",  "txtGlyphConfirmBoxOffset",
            "txtOutFrameWidth", "txtInFrameWidth", "txtHorRefline1", "txtHorRefline6"};
        for (const QString& name : pxFields) {
            QLineEdit* px = c->formControl<QLineEdit>(name);
            QVERIFY2(px->toolTip().contains(u"单位 px"_qs), qPrintable(name));
            // The label's name is the field's with another beginning: txtMarginL gives lblMarginL.
            const QString labelName = u"lbl"_qs + name.mid(3);
            px->clear();
            // 36 / 72 × 2.54 = 1.27, the same for each field, so one expected text serves the
            // whole loop.
            QTest::keyClicks(px, "36");
            QVERIFY2(c->formControl<QLabel>(labelName), qPrintable(labelName));
            QCOMPARE(c->formControl<QLabel>(labelName)->text(), u"1.27"_qs);
        }
        field("txtTipOffsetY")->clear();
        // Offsets may be negative, and the sign carries over to the centimetres.
        QTest::keyClicks(field("txtTipOffsetY"), "-72");
        QCOMPARE(label("lblTipOffsetY"), u"-2.54"_qs);
    }

    // Rolling the wheel down the form must not change a field on the way: over a field not
    // clicked into, the panel scrolls and the value stays.
    void theWheelOverAnUnclickedFieldScrollsThePanel_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("viaLineEdit");
        QTest::newRow("纸张") << "cmbPageSize" << false;
        QTest::newRow("位置") << "cmbTipPos" << false;
        QTest::newRow("字体 (editable)") << "cmbTemplateFont" << true;
    }
    void theWheelOverAnUnclickedFieldScrollsThePanel() {
        QFETCH(QString, control);
        QFETCH(bool, viaLineEdit);
        // A height of 420 makes the panel too short for the form, so there is something to scroll;
        // the range is awaited because it follows the new layout.
        c->window()->resize(c->window()->width(), 420);
        auto* scroll = c->window()->findChild<QScrollArea*>("formScroll");
        QScrollBar* bar = scroll->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        auto* combo = c->formControl<QComboBox>(control);
        combo->setCurrentIndex(1);
        const QString before = combo->currentText();
        // A field the user has clicked into may use the wheel, so the test needs one without
        // focus. StrongFocus, checked below, takes focus by click and Tab but not by the wheel;
        // with WheelFocus the first notch would focus the field and the next would change it.
        combo->clearFocus();
        QVERIFY(!combo->hasFocus());
        QCOMPARE(combo->focusPolicy(), Qt::StrongFocus);
        const int top = bar->value();
        // In an editable combo box the mouse is over the inner line edit, so that is where the
        // wheel event arrives and has to be passed on from.
        QWidget* target = viaLineEdit ? static_cast<QWidget*>(combo->lineEdit()) : combo;
        QVERIFY(target);
        const QPointF at = QPointF(target->rect().center());
        for (int notch = 0; notch < 2; ++notch) {
            // One notch is 120 units, and the negative sign turns the wheel towards the user,
            // which scrolls down. Two are sent, as a field that took focus at the first would
            // change at the second.
            QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            // Sent through the application, which offers a wheel event that a widget ignores to
            // its parents in turn. That is how it reaches the scroll area.
            QApplication::sendEvent(target, &wheel);
        }
        QCOMPARE(combo->currentText(), before);
        QCOMPARE(combo->currentIndex(), 1);
        QVERIFY2(bar->value() > top, qPrintable(QString::number(bar->value())));
    }

    void configurationRoundTripsThroughAFile() {
        view(0);
        // A slash is allowed in a title but not in a file name. The proposed name has an
        // underscore in its place, while the exported title keeps the slash, as the comparison of
        // all keys shows.
        field("txtTemplateTitle")->setText(field("txtTemplateTitle")->text() + u"/副本"_qs);
        const QString path = m_dir->filePath(QStringLiteral("config.json"));
        m_dialogs->setNextSaveFile(path);
        QTest::mouseClick(c->btnExportConfig, Qt::LeftButton);
        QCOMPARE(alertTexts(), QStringList{u"提示|配置已导出到："_qs + path});
        QCOMPARE(m_dialogs->saveRequests.first().allowedFileTypes, QStringList{"json"});
        QCOMPARE(m_dialogs->saveRequests.first().nameFieldStringValue, u"A4 田字格_副本.json"_qs);
        const QJsonObject saved = QJsonDocument::fromJson(readFile(path)).object();
        // The same 32 keys as a generation sends. The address stays out, since it belongs to the
        // template on the service and not to the parameters.
        QCOMPARE(saved.size(), 32);
        QVERIFY(!saved.contains("TemplateUrl"));

        // A second window with an empty form, so each value compared must have come from the file.
        QPointer<ManuScriptGenWindowController> fresh = openWindow();
        waitForLists(fresh);
        m_dialogs->setNextOpenFile(path);
        QTest::mouseClick(fresh->btnImportConfig, Qt::LeftButton);
        QCOMPARE(m_dialogs->openRequests.last().allowedFileTypes, QStringList{"json"});
        const auto expected = c->form2TemplateParamItem();
        const auto imported = fresh->form2TemplateParamItem();
        for (const QString& key : TemplateForm::configKeys())
            QCOMPARE(imported->valueForKey(key), expected->valueForKey(key));
        // The label follows the import as well: 20 px is 0.71 cm. It would stay at 0 if only the
        // field were set.
        QCOMPARE(fresh->formControl<QLabel>(u"lblMarginL")->text(), u"0.71"_qs);
        // Still the one alert from the export: an import that works says nothing, as the filled
        // form shows it.
        QCOMPARE(m_dialogs->alerts.size(), 1);
        fresh->close();
        QTRY_VERIFY(fresh.isNull());
    }

    void importOfAnotherFileLeavesTheFormAlone_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("information");
        // The three rows fail at different points: the text is no JSON, a key is unknown, a known
        // key has a value of the wrong kind. The string "20" is not turned into a number.
        QTest::newRow("not JSON") << QByteArray("一二三")
                                  << u"所选文件不是模板参数配置：JSON 格式错误"_qs;
        QTest::newRow("another record") << QByteArray(R"({"FontName": "宋体"})")
                                        << u"所选文件不是模板参数配置：不认识的参数“FontName”"_qs;
        QTest::newRow("wrong kind") << QByteArray(R"({"MarginL": "20"})")
                                    << u"所选文件不是模板参数配置：参数“MarginL”的值类型不对"_qs;
    }
    void importOfAnotherFileLeavesTheFormAlone() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, information);
        // Fills the form first, so there is something to lose. All keys are compared afterwards,
        // as a file that is refused half-way must not have changed those before the bad one.
        view(0);
        const auto before = c->form2TemplateParamItem();
        m_dialogs->setNextOpenFile(writeText(QStringLiteral("other.json"), bytes));
        QTest::mouseClick(c->btnImportConfig, Qt::LeftButton);
        QCOMPARE(m_dialogs->alerts.size(), 1);
        QCOMPARE(m_dialogs->alerts.first().message, u"错误"_qs);
        QVERIFY2(m_dialogs->alerts.first().information.startsWith(information),
                 qPrintable(m_dialogs->alerts.first().information));
        const auto after = c->form2TemplateParamItem();
        for (const QString& key : TemplateForm::configKeys())
            QCOMPARE(after->valueForKey(key), before->valueForKey(key));
    }

    void pdfExportNeedsAPage() {
        QTest::mouseClick(c->btnExportPdf, Qt::LeftButton);
        QCOMPARE(alertTexts(), QStringList{u"提示|请先查看或生成一个模板，再导出PDF"_qs});
        // The check for a shown page comes before the save panel, so the user is not asked for a
        // name in vain.
        QVERIFY(m_dialogs->saveRequests.isEmpty());
    }

    // 字形审校… asks for folders, several at once, and reviews them in a window of their own.
    // A retake table from there goes up as a table and comes back as a template: the folders'
    // own template's parameters with the new table and a title of its own.
    void reviewedFoldersRetakeOnATemplateOfTheirOwn() {
        const QString folder = m_dir->filePath(QStringLiteral("A4 切字"));
        writeCutFolder(folder);
        // A list even for one folder, as the panel allows several to be chosen.
        m_dialogs->setNextOpenFiles({folder});
        QTest::mouseClick(c->btnReviewGlyphs, Qt::LeftButton);
        QCOMPARE(m_dialogs->openRequests.size(), 1);
        QVERIFY(m_dialogs->openRequests.last().canChooseDirectories);
        QVERIFY(m_dialogs->openRequests.last().allowsMultipleSelection);
        QPointer<GlyphReviewWindowController> review = c->glyphReviewWindowController;
        QVERIFY(review);
        // The review window is not among those cleanup() closes, so the guard deletes it on each
        // way out. The QPointer tells whether it is still there.
        const auto closeReview = qScopeGuard([&review] {
            if (review) delete review->window();
        });
        QCOMPARE(review->folders(), QStringList{folder});
        QVERIFY(review->window()->isVisible());
        // The cells are ranked after the window has opened, so this is awaited before the retake
        // button is used.
        QTRY_VERIFY(review->book().isRanked());

        const QString title = QStringLiteral("A4 田字格 补写");
        QJsonObject made = m_first;
        made["Uid"] = "r1";
        made["Title"] = title;
        made["FontTableTitle"] = title;
        made["TemplateUrl"] = pageUrl("/templates/r1/");
        // Queued before the clicks: the upload, the generation and the reload of the catalogue
        // follow each other without another click.
        m_peer->answer(kGenerate, json(made));
        m_peer->answer(kCatalogue, json(QJsonArray{m_first, m_second, made}));
        // Clicked twice: the second click, while the first table is on its way, makes nothing.
        QTest::mouseClick(review->btnRetakeSheet, Qt::LeftButton);
        QTest::mouseClick(review->btnRetakeSheet, Qt::LeftButton);
        QTRY_COMPARE(m_peer->count(kGenerate), 1);
        // One upload from two clicks. It is counted after the generation has come, when a second
        // upload would have gone out as well.
        QCOMPARE(m_peer->count(kUpload), 1);
        const QJsonObject uploaded = m_peer->last(kUpload).params;
        QCOMPARE(uploaded.value("Title").toString(), title);
        QCOMPARE(uploaded.value("FileName").toString(), u"补写.txt"_qs);
        // The table holds 二 alone: its cell is blank, while 一 is written.
        QCOMPARE(uploaded.value("Base64Text").toString(),
                 QString::fromLatin1(u"二"_qs.toUtf8().toBase64()));
        const QJsonObject sent = m_peer->last(kGenerate).params;
        QCOMPARE(sent.value("Uid").toString(), QString());
        QCOMPARE(sent.value("Title").toString(), title);
        QCOMPARE(sent.value("FontTableTitle").toString(), title);
        // The form was never filled in this test, so 3 and 20 come from the catalogue's record of
        // t1, the template the folder's manifest names.
        QCOMPARE(sent.value("WriteCount").toInteger(), 3);
        QCOMPARE(sent.value("MarginL").toDouble(), 20.0);
        QTRY_COMPARE(field("txtUid")->text(), u"r1"_qs);
        QCOMPARE(c->webView->lastRequestUrl().toString(), pageUrl("/templates/r1/"));
        QTRY_COMPARE(c->cmbTemplateParamList->currentText(), title);
        QVERIFY(m_dialogs->alerts.isEmpty());
    }

    void reviewOfNoCutFolderOpensNothing() {
        m_dialogs->setNextOpenCancel();
        QTest::mouseClick(c->btnReviewGlyphs, Qt::LeftButton);
        QVERIFY(!c->glyphReviewWindowController);
        // An ordinary folder without a manifest. It is refused with an alert, and no empty review
        // window is left behind.
        m_dialogs->setNextOpenFiles({m_dir->path()});
        writeText(QStringLiteral("note.txt"), "x");
        QTest::mouseClick(c->btnReviewGlyphs, Qt::LeftButton);
        QVERIFY(!c->glyphReviewWindowController);
        QCOMPARE(m_dialogs->alerts.size(), 1);
        QCOMPARE(m_dialogs->alerts.first().message, u"无法打开切字文件夹"_qs);
    }

    // Each page's code names its template: none needs to be shown, and the folder the save
    // panel proposes is then named for the work.
    void slicingNeedsNoTemplate() {
        // The file is no image, yet the save panel still comes up: the scans are not read before
        // the user has said where the result goes.
        m_dialogs->setNextOpenFiles({writeText(QStringLiteral("a.png"), "not an image")});
        m_dialogs->setNextSaveCancel();
        QTest::mouseClick(c->btnSliceScans, Qt::LeftButton);
        QCOMPARE(m_dialogs->openRequests.size(), 1);
        // The general name is proposed because no template is shown; with one shown, its title
        // would stand in the name.
        QCOMPARE(m_dialogs->saveRequests.last().nameFieldStringValue, u"扫描切字"_qs);
        QVERIFY(m_dialogs->alerts.isEmpty());
        QVERIFY(c->btnSliceScans->isEnabled());
    }

    // Scans of two templates and of a revision the service keeps no more, whatever template
    // is shown: each template's pages cut into a folder of its own inside the folder named in
    // the save panel, by the layouts the service gives this session; what could not be cut is
    // reported with the summary.
    void slicingCutsTheChosenScans() {
#ifndef SCRIBORA_SYNTHETIC_SCANS
        QSKIP("needs the reference service's renderer to make scans");
#else
        const QString uid = QStringLiteral("534a5281-21fa-4954-92c8-92ca5e4ff50a");
        const QString otherUid = QStringLiteral("0f0e0d0c-0b0a-4908-8706-050403020100");
        const auto retitled = [](TemplateParams& p) { p.Title = QStringLiteral("另一个模板"); };
        const synthetic::Template first = synthetic::smallTemplate(uid, 15);
        const synthetic::Template other = synthetic::smallTemplate(otherUid, 15, retitled);
        // It shares the identifier and the title of the second template but hides one grid, so its
        // layout and with it its revision differ. As the peer is given no layout for it below, it
        // plays the revision no longer kept.
        const synthetic::Template gone =
            synthetic::smallTemplate(otherUid, 15, [&](TemplateParams& p) {
                retitled(p);
                p.TianGridVisible = false;
            });
        for (const synthetic::Template* t : {&first, &other}) {
            const QString revision = QString::fromUtf8(QJsonDocument::fromJson(t->layoutJson)
                                                           .object()
                                                           .value("revision")
                                                           .toString()
                                                           .toUtf8());
            // The layout is served under identifier and revision, the two things the window must
            // learn from the code on the scanned page.
            m_peer->files.insert(u"/templates/%1/r/%2/layout.json"_qs.arg(t->params.Uid, revision),
                                 t->layoutJson);
        }
        QNetworkCookieJar* jar = BaseClient::networkManager()->cookieJar();
        const QNetworkCookie session("session", "s3cr3t");
        QVERIFY(jar->setCookiesFromUrl({session}, QUrl(m_peer->baseUrl())));
        synthetic::SheetScan sheet;
        sheet.dpi = 150;
        sheet.inked = {0, 3};
        QStringList scans;
        for (const auto& [t, name] :
             {std::pair{&first, u"第1页.jpg"_qs}, std::pair{&other, u"另一个.png"_qs},
              std::pair{&gone, u"旧版.png"_qs}}) {
            scans << m_dir->filePath(name);
            QVERIFY(cv::imwrite(scans.last().toStdString(), synthetic::makeScan(*t, sheet).grey));
        }
        // A fourth file that cannot be read as an image. It must be reported without stopping the
        // other three.
        scans << writeText(QStringLiteral("坏.png"), "not an image");
        const QString out = m_dir->filePath(QStringLiteral("切字"));

        view(0);
        QTRY_VERIFY(c->webView->hasLoadedPage());
        m_dialogs->setNextOpenFiles(scans);
        m_dialogs->setNextSaveFile(out);
        QSignalSpy finished(c, &ManuScriptGenWindowController::slicingFinished);
        QTest::mouseClick(c->btnSliceScans, Qt::LeftButton);
        QVERIFY(!c->btnSliceScans->isEnabled());
        QVERIFY(c->sliceProgress->isVisible());
        QVERIFY(finished.wait(30000));
        // The session is taken out before the first check that could end the test, so that it does
        // not reach the tests that follow.
        jar->deleteCookie(jar->cookiesForUrl(QUrl(m_peer->baseUrl())).value(0));
        // The run as a whole reports failure as soon as one scan was not cut, though two of the
        // four were and their folders are there.
        QCOMPARE(finished.at(0).at(0).toBool(), false);
        QVERIFY(m_dialogs->openRequests.last().allowsMultipleSelection);
        // Office scanners make multi-page TIFF and PDF files.
        for (const QString& type : {u"png"_qs, u"jpg"_qs, u"tif"_qs, u"tiff"_qs, u"pdf"_qs})
            QVERIFY2(m_dialogs->openRequests.last().allowedFileTypes.contains(type),
                     qPrintable(type));
        QCOMPARE(m_dialogs->saveRequests.last().nameFieldStringValue, u"A4 田字格 切字"_qs);
        QCOMPARE(m_dialogs->alerts.size(), 1);
        const Alert shown = m_dialogs->alerts.last();
        QCOMPARE(shown.message, u"部分扫描件没有切成"_qs);
        QCOMPARE(shown.icon, AlertIcon::Warning);
        QVERIFY2(shown.information.contains(u"2 个扫描件没有切成"_qs),
                 qPrintable(shown.information));
        QVERIFY(shown.information.contains(u"坏.png：无法读取图像"_qs));
        // The message names the service, the title and the identifier, so the user can tell which
        // template's older sheet was scanned.
        QVERIFY2(shown.information.contains(
                     u"旧版.png：服务 %1 上没有模板“另一个模板”（%2）的版本"_qs.arg(
                         m_peer->baseUrl(), otherUid)),
                 qPrintable(shown.information));
        QVERIFY(shown.information.contains(u"这些扫描件属于 2 个模板"_qs));
        QVERIFY(shown.information.contains(u"已切 1 / 3 页"_qs));
        QVERIFY(shown.information.contains(u"需要重写的字"_qs));
        // One folder for each template, named by its title, inside the folder chosen in the panel.
        // Each has its own manifest and summary.
        for (const QString& folder : {u"切字测试"_qs, u"另一个模板"_qs}) {
            QVERIFY2(QFile::exists(u"%1/%2/manifest.json"_qs.arg(out, folder)), qPrintable(folder));
            QVERIFY(QFile::exists(u"%1/%2/summary.txt"_qs.arg(out, folder)));
            QVERIFY(shown.information.contains(
                u"每个字的情况见 %1/%2/summary.txt"_qs.arg(out, folder)));
        }
        // Each revision's layout asked for once, with the session.
        QCOMPARE(m_peer->fileCookies, QList<QByteArray>(3, "session=s3cr3t"));
        QVERIFY(c->btnSliceScans->isEnabled());
        QVERIFY(!c->sliceProgress->isVisible());
        // The progress counts the scans dealt with, failed ones included, so it ends at all four.
        QCOMPARE(c->sliceProgress->value(), 4);
#endif
    }

    // A run that cut everything ends with a notice, not a warning; the status line names each
    // scan as it goes, however long its name, and the window keeps its width run after run,
    // so that no button leaves a small screen.
    void slicingKeepsTheWindowsWidth() {
#ifndef SCRIBORA_SYNTHETIC_SCANS
        QSKIP("needs the reference service's renderer to make scans");
#else
        const auto retitled = [](TemplateParams& p) { p.Title = QStringLiteral("另一个模板"); };
        const synthetic::Template first =
            synthetic::smallTemplate(QStringLiteral("534a5281-21fa-4954-92c8-92ca5e4ff50a"), 15);
        const synthetic::Template other = synthetic::smallTemplate(
            QStringLiteral("0f0e0d0c-0b0a-4908-8706-050403020100"), 15, retitled);
        synthetic::SheetScan sheet;
        sheet.dpi = 150;
        sheet.inked = {0, 3};
        // Six characters repeated twelve times make 72 wide ones, more than the status line has
        // room for. A label that asked for the width of its text would push the window wider.
        const QString longName = QString(u"第一批扫描件"_qs).repeated(12);
        QStringList scans;
        for (const synthetic::Template* t : {&first, &other}) {
            const QString revision =
                QJsonDocument::fromJson(t->layoutJson).object().value("revision").toString();
            m_peer->files.insert(u"/templates/%1/r/%2/layout.json"_qs.arg(t->params.Uid, revision),
                                 t->layoutJson);
            scans << m_dir->filePath(u"%1第%2张.png"_qs.arg(longName).arg(scans.size() + 1));
            QVERIFY(cv::imwrite(scans.last().toStdString(), synthetic::makeScan(*t, sheet).grey));
        }
        // As wide as the window opens on a 1366-pixel screen.
        QWidget* window = c->window();
        window->resize(1093, window->height());
        // Waits for the new width to take effect, since the later comparisons are against it.
        QTRY_COMPARE(window->width(), 1093);
        const int width = window->width();
        // Run twice into different folders: the second run starts with the texts the first one
        // left in the window, and its width must not creep up from them.
        for (int run = 1; run <= 2; ++run) {
            m_dialogs->setNextOpenFiles(scans);
            m_dialogs->setNextSaveFile(m_dir->filePath(u"切字%1"_qs.arg(run)));
            QSignalSpy finished(c, &ManuScriptGenWindowController::slicingFinished);
            QTest::mouseClick(c->btnSliceScans, Qt::LeftButton);
            // When the wait runs out, the message gives the run and the status line's tool tip, to
            // show where the slicing stood.
            QVERIFY2(finished.wait(30000),
                     qPrintable(u"run %1: %2"_qs.arg(run).arg(c->lblPageStatus->toolTip())));
            QVERIFY2(finished.at(0).at(0).toBool(), qPrintable(finished.at(0).at(1).toString()));
            QCOMPARE(m_dialogs->alerts.size(), run);
            QCOMPARE(m_dialogs->alerts.last().message, u"扫描切字完成"_qs);
            QCOMPARE(m_dialogs->alerts.last().icon, AlertIcon::Information);
            QCOMPARE(window->width(), width);
            // The width alone does not prove that the buttons fit, so the right edge of this one
            // is checked against the window's.
            QVERIFY(c->btnSliceScans->geometry().right() < window->width());
        }
        // Named for what they are, not as text files.
        const QStringList filters =
            Dialogs::nameFilters(m_dialogs->openRequests.last().allowedFileTypes);
        QVERIFY2(!filters.join(u'\n').contains(u"文本文件"_qs), qPrintable(filters.join(u'\n')));
#endif
    }

    // Replies for a window that has closed meanwhile are dropped without touching it.
    void repliesAfterCloseAreDropped() {
        // All four answers come after 300 ms, by which time the window has closed and its
        // controller is gone.
        m_peer->answer(kCatalogue, json(QJsonArray{m_first}), 300);
        m_peer->answer(kTables, "[]", 300);
        m_peer->answer(kFonts, "[]", 300);
        m_peer->answer(kGenerate, json(m_first), 300);
        QPointer<ManuScriptGenWindowController> late = openWindow();
        // Clicked before any list is in, so the window closes with four calls open: its three
        // lists and the generation.
        QTest::mouseClick(late->btnGenerateTemplate, Qt::LeftButton);
        late->close();
        QTRY_VERIFY(late.isNull());
        // Three calls from the window of init() and four from this one. The late window's requests
        // are still sent; closing it only drops their replies.
        QTRY_COMPARE(m_peer->calls.size(), 3 + 4);
        // Every reply delivered (and dropped) before the test ends.
        QTRY_VERIFY(BaseClient::networkManager()->findChildren<QNetworkReply*>().isEmpty());
        QCOMPARE(m_peer->count(kCatalogue), 2);  // no reload after the dropped generation reply
    }
};

SCRIBORA_GUI_TEST_MAIN(TestManuScriptGenWindow)
#include "tst_manuscriptgenwindow.moc"
