/*
 * Runs the template generator window: it fills lists from TemplateManager, converts the form to
 * and from a TemplateParamItem, and shows the chosen or generated template in the web view.
 * Requests are answered later in the "Arrived" handlers and linkChanged; generation and link
 * changes keep their buttons disabled until then. m_shownTemplate is shared state: showTemplate
 * sets it, and PDF export, printing and the status line read it. Controls must be bound before
 * anything is wired. A retake chains upload, form filling and generation through a callback.
 */
#include "ManuScriptGenWindowController.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "Base64Coder.h"
#include "ColorPanel.h"
#include "ColorWell.h"
#include "ContextHandler.h"
#include "Dialogs.h"
#include "ErrorCodes.h"
#include "FieldHints.h"
#include "FormControls.h"
#include "FormFields.h"
#include "GeneratorMessages.h"
#include "GlyphReviewWindowController.h"
#include "MyAlert.h"
#include "ScanSliceJob.h"
#include "SessionCookies.h"
#include "TableCharacters.h"
#include "TemplateConfigFile.h"
#include "TemplateManager.h"
#include "TemplatePage.h"
#include "TemplatePdfDownload.h"
#include "TxtFileReaderWriter.h"
#include "WindowManager.h"

namespace Messages = TemplateForm::Messages;

namespace {

// Dynamic property by which btnFrameColorClick tells the two colour buttons apart.
const char kTagProperty[] = "tag";

const QString kRefusedStyle = QStringLiteral(
    "QLineEdit { border: 1px solid #d93025; border-radius: 3px; padding: 2px;"
    " background: #fff6f5; }");

// A title as the stem of a file name a save panel proposes.
QString fileStem(const QString& title, const QString& fallback) {
    // Separators, other characters that Windows forbids in names and control characters become
    // underscores, so "a/b:c" gives "a_b_c". A title of blanks alone is trimmed to nothing and
    // takes the fallback.
    QString stem = title.trimmed();
    for (QChar& c : stem)
        if (QStringView(u"/\\:*?\"<>|").contains(c) || c.unicode() < 0x20) c = u'_';
    return stem.isEmpty() ? fallback : stem;
}

// The viewer's 打印全部页面 loads every sheet into the page before it prints; the window prints
// the service's PDF instead, so a click on it goes to printing at once. In a world of its own,
// out of the page's reach.
const char kPrintScriptName[] = "scribora-print-at-once";
// The listener sits on the document in the capture phase, so it sees the click before handlers on
// the button do, and stopImmediatePropagation keeps the click from reaching them. closest also
// catches clicks on elements inside the button. window.print then surfaces as the view's
// printRequested signal.
const char kPrintAtOnce[] =
    "document.addEventListener('click', e => {"
    "  const button = e.target instanceof Element ? e.target.closest('#print') : null;"
    "  if (!button) return;"
    "  e.preventDefault();"
    "  e.stopImmediatePropagation();"
    "  window.print();"
    "}, true);";

// A list combo box takes new entries and keeps its text, shown from the start.
void replaceListEntries(QComboBox* combo, const QStringList& entries) {
    FormControls::replaceComboEntries(combo, entries);
    if (combo->lineEdit()) combo->lineEdit()->setCursorPosition(0);
}

}  // namespace

ManuScriptGenWindowController::ManuScriptGenWindowController()
    : WindowController(QStringLiteral("ManuScriptGenWindowController")) {}

void ManuScriptGenWindowController::windowDidLoad() {
    WindowController::windowDidLoad();
    bindControls();
    // With a control missing the window stays unwired, because the code below uses the bound
    // controls directly.
    if (hasControlFaults()) return;

    if (QWidget* w = window()) {
        w->setWindowTitle(QStringLiteral("手写底板生成器"));
        WindowManager::setWindowFrameOffsetScreen(w, 80, 80, 0, 0, true, true);
    }
    // The form's width settles once its fonts and style are in: follow every new layout.
    m_formScroll = control<QScrollArea>("formScroll");
    m_formContent = control<QWidget>("formContent");
    // Brings the content's layout requests to eventFilter, which fits the panel again.
    if (m_formContent) m_formContent->installEventFilter(this);
    fitFormPanel();
    letTheWheelScrollThePanel();

    for (const QString& name : {u"cmbPageSize"_qs, u"cmbPageOrient"_qs, u"cmbTipPos"_qs}) {
        auto* combo = formControl<QComboBox>(name);
        combo->addItems(TemplateForm::fixedComboEntries(name));
        // Adding entries to an empty combo box makes the first one current; -1 takes that back, so
        // nothing counts as chosen until the user or a template chooses it.
        combo->setCurrentIndex(-1);
    }

    // The three lists are asked for at once; their replies come in any order.
    requestCatalogue();
    requestFontTableList();
    requestFontList();

    wireButton(btnView, &ManuScriptGenWindowController::btnViewClick);
    wireButton(btnRenewLink, &ManuScriptGenWindowController::btnRenewLinkClick);
    wireButton(btnRevokeLink, &ManuScriptGenWindowController::btnRevokeLinkClick);
    wireButton(btnUploadFontTable, &ManuScriptGenWindowController::btnUploadFontTableClick);
    wireButton(btnGenerateTemplate, &ManuScriptGenWindowController::btnGenerateTemplateClick);
    wireButton(btnSaveAsNewTemplate, &ManuScriptGenWindowController::btnSaveAsNewTemplateClick);
    wireButton(btnRefreshFontList, &ManuScriptGenWindowController::btnRefreshFontListClick);
    wireButton(btnExportConfig, &ManuScriptGenWindowController::btnExportConfigClick);
    wireButton(btnImportConfig, &ManuScriptGenWindowController::btnImportConfigClick);
    wireButton(btnExportPdf, &ManuScriptGenWindowController::btnExportPdfClick);
    wireButton(btnCancelPdf, &ManuScriptGenWindowController::btnCancelPdfClick);
    wireButton(btnSliceScans, &ManuScriptGenWindowController::btnSliceScansClick);
    wireButton(btnReviewGlyphs, &ManuScriptGenWindowController::btnReviewGlyphsClick);

    for (const TemplateForm::FormField& f : TemplateForm::formFields()) {
        const QString name = QString::fromLatin1(f.control);
        // markRefusal puts the same hint back once a refused text has been corrected.
        if (const QString hint = TemplateForm::fieldHint(name); !hint.isEmpty())
            formControl<QWidget>(name)->setToolTip(hint);
    }
    // Only the user's edits count as text changes; a filled form refreshes its labels itself.
    for (QLineEdit* field : m_form.pxFields())
        connect(field, &QLineEdit::textEdited, this,
                [this, field] { controlTextDidChange(field); });
    // textChanged, unlike textEdited, also fires when code sets the text, so values written from a
    // template or a configuration file are checked as well.
    for (QLineEdit* field : m_form.numberFields())
        connect(field, &QLineEdit::textChanged, this, [this, field] { markRefusal(field); });

    // Tags set here count; whatever the layout gives does not.
    btnOutFrameColor->setProperty(kTagProperty, 0);
    wireButton(btnOutFrameColor, &ManuScriptGenWindowController::btnFrameColorClick);
    btnInFrameColor->setProperty(kTagProperty, 1);
    wireButton(btnInFrameColor, &ManuScriptGenWindowController::btnFrameColorClick);

    // The page is set up here and not at load time, since it is touched only once a load was
    // requested. printAtOnce and watchTheEngine return early when their work is done, so later
    // loads can pass through here again.
    connect(webView, &WebView::requested, this, [this] {
        pageStack->setCurrentWidget(webView);
        printAtOnce();
        watchTheEngine();
    });
    // The page's 打印全部页面 (window.print): the service's PDF goes to the system's viewer.
    connect(webView, &QWebEngineView::printRequested, this,
            &ManuScriptGenWindowController::printAllPages);
}

void ManuScriptGenWindowController::bindControls() {
    cmbTemplateParamList = checkedControl<QComboBox>("cmbTemplateParamList");
    btnView = checkedControl<QPushButton>("btnView");
    btnRenewLink = checkedControl<QPushButton>("btnRenewLink");
    btnRevokeLink = checkedControl<QPushButton>("btnRevokeLink");
    btnExportConfig = checkedControl<QPushButton>("btnExportConfig");
    btnImportConfig = checkedControl<QPushButton>("btnImportConfig");
    btnOutFrameColor = checkedControl<QPushButton>("btnOutFrameColor");
    btnInFrameColor = checkedControl<QPushButton>("btnInFrameColor");
    btnRefreshFontList = checkedControl<QPushButton>("btnRefreshFontList");
    btnUploadFontTable = checkedControl<QPushButton>("btnUploadFontTable");
    btnGenerateTemplate = checkedControl<QPushButton>("btnGenerateTemplate");
    btnSaveAsNewTemplate = checkedControl<QPushButton>("btnSaveAsNewTemplate");
    btnExportPdf = checkedControl<QPushButton>("btnExportPdf");
    btnCancelPdf = checkedControl<QPushButton>("btnCancelPdf");
    pdfProgress = checkedControl<QProgressBar>("pdfProgress");
    btnSliceScans = checkedControl<QPushButton>("btnSliceScans");
    sliceProgress = checkedControl<QProgressBar>("sliceProgress");
    btnReviewGlyphs = checkedControl<QPushButton>("btnReviewGlyphs");
    lblPageStatus = checkedControl<QLabel>("lblPageStatus");
    webView = checkedControl<WebView>("webView");
    pageStack = checkedControl<QStackedWidget>("pageStack");
    using Class = ControlForm::ControlClass;
    // Translates the form's control class into the matching checkedControl call, so the table's
    // fields are checked in the same way as the window's own buttons.
    m_form.bind([this](const char* name, Class cls) -> QWidget* {
        switch (cls) {
            case Class::LineEdit:
                return checkedControl<QLineEdit>(name);
            case Class::ComboBox:
                return checkedControl<QComboBox>(name);
            case Class::CheckBox:
                return checkedControl<QCheckBox>(name);
            case Class::ColorWell:
                return checkedControl<ColorWell>(name);
            case Class::Label:
                return checkedControl<QLabel>(name);
        }
        return nullptr;
    });
}

// Hands the clicked button to the action as its sender; btnFrameColorClick depends on this to read
// the button's tag.
void ManuScriptGenWindowController::wireButton(
    QPushButton* button, void (ManuScriptGenWindowController::*action)(QObject*)) {
    connect(button, &QPushButton::clicked, this,
            [this, button, action] { (this->*action)(button); });
}

// The form panel is as wide as its widest row, so it never scrolls sideways; the page takes
// the rest.
void ManuScriptGenWindowController::fitFormPanel() {
    // Without either widget the panel keeps the width the layout gives it.
    if (!m_formScroll || !m_formContent) return;
    // One caption width for every group, so the fields line up down the panel.
    int captionWidth = 0;
    // Matches names such as caption1 or caption12 only; other labels keep their own width.
    const auto captions =
        m_formContent->findChildren<QLabel*>(QRegularExpression(QStringLiteral("^caption\\d+$")));
    // Two passes, because the widest caption must be known before any gets its minimum: hints of
    // 60, 84 and 72 give all three a minimum of 84.
    for (QLabel* caption : captions) captionWidth = qMax(captionWidth, caption->sizeHint().width());
    for (QLabel* caption : captions) caption->setMinimumWidth(captionWidth);
    const int bar = m_formScroll->verticalScrollBar()->sizeHint().width();
    // The scroll bar is counted even while it is hidden, so its appearance cuts nothing off.
    // Content of 400, a bar of 16 and a frame of 1 give 400 + 16 + 2 = 418; the maximum is a
    // quarter more, 418 + 104 = 522.
    const int width =
        m_formContent->minimumSizeHint().width() + bar + 2 * m_formScroll->frameWidth();
    m_formScroll->setMinimumWidth(width);
    m_formScroll->setMaximumWidth(width + width / 4);
}

namespace {

// The field a wheel over watched would change: a combo or spin box, also through the line
// edit inside an editable one; nullptr for anything else.
QWidget* wheelField(QObject* watched) {
    auto* w = qobject_cast<QWidget*>(watched);
    // Over an editable combo box or a spin box the wheel event goes to the inner line edit, so its
    // parent is the field in question. A line edit that stands alone has some other parent and
    // ends as nullptr.
    if (qobject_cast<QLineEdit*>(w)) w = w->parentWidget();
    return qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ? w : nullptr;
}

}  // namespace

void ManuScriptGenWindowController::letTheWheelScrollThePanel() {
    if (!m_formContent) return;
    // Searches all descendants and filters by hand, because combo boxes and spin boxes share no
    // closer base class than QWidget.
    for (QWidget* field : m_formContent->findChildren<QWidget*>()) {
        if (!qobject_cast<QComboBox*>(field) && !qobject_cast<QAbstractSpinBox*>(field)) continue;
        // StrongFocus leaves out focus by wheel. Otherwise a turn of the wheel could itself give
        // the field the focus that wheelForThePanel tests for.
        field->setFocusPolicy(Qt::StrongFocus);
        field->installEventFilter(this);
        // An event filter sees only the events of the object it is installed on, so the inner line
        // edit needs it too.
        if (auto* edit = field->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly))
            edit->installEventFilter(this);
    }
}

// A wheel over a field the user has not clicked into is meant for the panel: rolling down the
// form must not change 位置 or 纸张 on the way.
bool ManuScriptGenWindowController::wheelForThePanel(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel || !m_formScroll) return false;
    QWidget* field = wheelField(watched);
    // A field with the focus keeps the wheel, so a user who clicked into it can still change its
    // value that way.
    if (!field || field->hasFocus()) return false;
    // The viewport gets the event directly, and returning true then keeps it from the field.
    QCoreApplication::sendEvent(m_formScroll->viewport(), event);
    return true;
}

// The label's width is the layout's to give (it ignores its text's), so a long line is cut
// off at the right instead of widening the window; the tooltip holds the whole line.
void ManuScriptGenWindowController::setPageStatus(const QString& text) {
    lblPageStatus->setText(text);
    lblPageStatus->setToolTip(text);
}

bool ManuScriptGenWindowController::eventFilter(QObject* watched, QEvent* event) {
    // Not consumed: the content widget still has to handle its own layout request. Only a wheel
    // event meant for the panel stops here.
    if (event->type() == QEvent::LayoutRequest && watched == m_formContent) fitFormPanel();
    if (wheelForThePanel(watched, event)) return true;
    return WindowController::eventFilter(watched, event);
}

// ---- the form

std::shared_ptr<TemplateParamItem> ManuScriptGenWindowController::form2TemplateParamItem() const {
    return TemplateForm::readForm(m_form);
}

void ManuScriptGenWindowController::templateParamItem2Form(const TemplateParamItem& item) {
    TemplateForm::writeForm(m_form, item);
}

void ManuScriptGenWindowController::controlTextDidChange(QObject* field) {
    auto* edit = qobject_cast<QLineEdit*>(field);
    if (!edit) return;
    const auto update = TemplateForm::labelUpdate(m_form, edit->objectName());
    // Only the form's own px fields have labels, not a stray field of the same name.
    if (update && m_form.control<QLineEdit>(edit->objectName()) == edit)
        m_form.setLabel(update->label, update->text);
}

void ManuScriptGenWindowController::markRefusal(QLineEdit* field) {
    // A field that is not in the table has no rule to break: its note stays empty and it counts as
    // accepted.
    const TemplateForm::FormField* f = TemplateForm::fieldForControl(field->objectName());
    const QString note = f ? TemplateForm::refusalNote(*f, field->text()) : QString();
    const bool refused = !note.isEmpty();
    // A refused text says why; otherwise the field's own hint is back.
    const QString tip = refused ? note : TemplateForm::fieldHint(field->objectName());
    // A new style sheet makes Qt restyle the widget, so nothing is set while both already match.
    // The tooltip is compared too, since one refused text can follow another with a different
    // note.
    if (field->property("refused").toBool() == refused && field->toolTip() == tip) return;
    field->setProperty("refused", refused);
    field->setToolTip(tip);
    field->setStyleSheet(refused ? kRefusedStyle : QString());
}

// Chooses the frame by the button's tag, 0 for colorDidChange0 and 1 for colorDidChange1, and
// makes the shared colour panel report to that method.
void ManuScriptGenWindowController::btnFrameColorClick(QObject* sender) {
    bool hasTag = false;
    // toInt turns a missing property into 0, which would mean the first button. hasTag tells the
    // two cases apart, and it also stays false for a null sender.
    const int tag = sender ? sender->property(kTagProperty).toInt(&hasTag) : -1;
    void (ManuScriptGenWindowController::*action)(QObject*) =
        !hasTag    ? nullptr
        : tag == 0 ? &ManuScriptGenWindowController::colorDidChange0
        : tag == 1 ? &ManuScriptGenWindowController::colorDidChange1
                   : nullptr;
    // A tag without an action would aim the panel at nothing.
    if (!action) return;
    ColorPanel* panel = ColorPanel::shared();
    panel->setMode(ColorPanel::RGBMode);
    // Both buttons use the one shared panel, so the target is set anew on each click. The lambda
    // ignores the colour it is handed, as the action reads it from the panel.
    panel->setTarget(this, [this, panel, action](const QColor&) { (this->*action)(panel); });
    panel->orderFront();
}

void ManuScriptGenWindowController::colorDidChange0(QObject* sender) {
    auto* panel = qobject_cast<ColorPanel*>(sender);
    // A sender that is not a colour panel, null included, falls back to the shared panel.
    formControl<ColorWell>(u"cwOutFrameColor")
        ->pickColor((panel ? panel : ColorPanel::shared())->color());
}

void ManuScriptGenWindowController::colorDidChange1(QObject* sender) {
    auto* panel = qobject_cast<ColorPanel*>(sender);
    formControl<ColorWell>(u"cwInFrameColor")
        ->pickColor((panel ? panel : ColorPanel::shared())->color());
}

// ---- catalogue, viewing, generation

void ManuScriptGenWindowController::requestCatalogue(const QString& selectUid) {
    // The number travels with the request, so that catalogueArrived can tell a late reply from a
    // current one.
    const int request = ++m_catalogueRequests;
    TemplateManager::GetTemplateParamList(
        withContext<TemplateParamList>(this, [this, request, selectUid](auto reply) {
            catalogueArrived(std::move(reply), request, selectUid);
        }));
}

void ManuScriptGenWindowController::catalogueArrived(std::shared_ptr<TemplateParamList> reply,
                                                     int request, const QString& selectUid) {
    // Replies may overtake each other. Once reply 3 has been shown, a late reply 2 is dropped, as
    // it would bring back an older list; reply 4 passes and becomes the new mark.
    if (request < m_catalogueShown) return;
    m_catalogueShown = request;
    templateParamList = std::move(reply);
    QStringList titles;
    int selected = -1;
    for (const auto& item : templateParamList->list()) {
        // The title is appended after this test, so the size of titles is the row this item will
        // take: 0 for the first. With an empty selectUid no row is marked.
        if (!selectUid.isEmpty() && item->Uid() == selectUid) selected = int(titles.size());
        titles << item->Title();
    }
    // Rows must keep the order of the list, because btnViewClick and changeLink use the combo box
    // index to reach into templateParamList.
    FormControls::replaceComboEntries(cmbTemplateParamList, titles);
    if (selected >= 0) cmbTemplateParamList->setCurrentIndex(selected);
}

void ManuScriptGenWindowController::btnViewClick(QObject*) {
    const int i = cmbTemplateParamList->currentIndex();
    // The list is null until the first reply is in, and the index is -1 while nothing is selected,
    // so both are ruled out before at(i).
    if (!templateParamList || i < 0 || i >= templateParamList->list().size()) {
        MyAlert::alert(Messages::noticeTitle(), Messages::selectTemplateFirst());
        return;
    }
    const std::shared_ptr<TemplateParamItem> item = templateParamList->list().at(i);
    templateParamItem2Form(*item);
    showTemplate(item);
}

void ManuScriptGenWindowController::btnGenerateTemplateClick(QObject*) {
    generate(false);
}

void ManuScriptGenWindowController::btnSaveAsNewTemplateClick(QObject*) {
    generate(true);
}

// With 编号 filled the service makes a new revision of that template; without it (or as a new
// template) a template of its own.
void ManuScriptGenWindowController::generate(bool asNewTemplate) {
    // Both buttons lead to this request, so both stay disabled until the reply; a second click
    // would ask for another template or revision.
    btnGenerateTemplate->setEnabled(false);
    btnSaveAsNewTemplate->setEnabled(false);
    const std::shared_ptr<TemplateParamItem> item = form2TemplateParamItem();
    // Only the request loses its Uid. The form's field keeps its text until a reply brings a new
    // one.
    if (asNewTemplate) item->setUid(QString());
    TemplateManager::GetTemplateItem(item, withContext<TemplateParamItem>(this, [this](auto reply) {
                                         generationArrived(std::move(reply));
                                     }));
}

void ManuScriptGenWindowController::generationArrived(std::shared_ptr<TemplateParamItem> reply) {
    // Comes first, so that each return below leaves the buttons usable, and before generate(true),
    // which disables them again for its own request.
    btnGenerateTemplate->setEnabled(true);
    btnSaveAsNewTemplate->setEnabled(true);
    auto* uid = formControl<QLineEdit>(u"txtUid");
    // The offer is made only while the form names a template. With txtUid empty the same error
    // falls through to the plain alert below. Declining the offer ends the matter without another
    // message.
    if (reply->Exception() && reply->ErrorCode() == wire::ErrorCode::NotYourTemplate && uid &&
        !uid->text().isEmpty()) {
        // Someone else's template (the sample, say): the same parameters can still become a
        // template of one's own.
        if (Dialogs::confirm(Messages::generationFailedTitle(), Messages::offerNewTemplate(),
                             Messages::saveAsNewTemplate()))
            generate(true);
        return;
    }
    if (reply->Exception()) {
        MyAlert::alert(Messages::generationFailedTitle(), reply->ExceptionMessage());
        return;
    }
    // The generated template is the current one from now on; every other field stays as the
    // user entered it.
    if (uid && !reply->Uid().isEmpty()) uid->setText(reply->Uid());
    showTemplate(reply);
    // Runs even though the page is already showing: the list does not yet hold the new template or
    // revision, and the Uid lets catalogueArrived select it.
    requestCatalogue(reply->Uid());
}

void ManuScriptGenWindowController::showTemplate(std::shared_ptr<TemplateParamItem> item) {
    // An item without a usable address leaves the page, m_shownTemplate and the status line as
    // they are.
    if (!TemplateForm::templatePageUrl(item->TemplateUrl()).isValid()) return;
    m_shownTemplate = item;
    setPageStatus(shownTemplateStatus());
    // The viewer sets its sheets at paper size (4/3 CSS px to the pt) with a margin around.
    const auto paper = TemplateForm::paperSizePt(item->PaperSizeTag(), item->PaperDirectionTag());
    // The 48 px are the margin: paper 600 pt wide gives 600 * 4 / 3 + 48 = 848. When paperSizePt
    // has no result, 0 is passed.
    webView->setFitWidth(paper ? paper->width() * 4 / 3 + 48 : 0);
    loadTemplateUrl(item->TemplateUrl());
}

void ManuScriptGenWindowController::loadTemplateUrl(const QString& address) {
    const QUrl url = TemplateForm::templatePageUrl(address);
    if (!url.isValid()) return;
    // Has to precede the load, so that the request for the page can already carry the session's
    // cookies.
    shareSessionCookies(webView->page()->profile(), url);
    webView->loadRequest(url, TemplateForm::kPageLoadTimeoutMs);
}

void ManuScriptGenWindowController::btnRenewLinkClick(QObject*) {
    changeLink(LinkChange::Renew);
}

void ManuScriptGenWindowController::btnRevokeLinkClick(QObject*) {
    changeLink(LinkChange::Revoke);
}

void ManuScriptGenWindowController::changeLink(LinkChange change) {
    const int i = cmbTemplateParamList->currentIndex();
    if (!templateParamList || i < 0 || i >= templateParamList->list().size()) {
        MyAlert::alert(Messages::noticeTitle(), Messages::selectTemplateFirst());
        return;
    }
    const std::shared_ptr<TemplateParamItem> item = templateParamList->list().at(i);
    // Taken now for the later messages, because another row may be selected by the time the reply
    // arrives.
    const QString title = item->Title();
    // Only revoking asks first; renewing goes straight on.
    if (change == LinkChange::Revoke &&
        !Dialogs::confirm(Messages::revokeLink(), Messages::confirmRevokeLink(title),
                          Messages::revokeLink()))
        return;
    // Disabled only after the confirmation, so a user who declines leaves nothing to undo.
    // linkChanged enables both again, whether the change worked or not.
    btnRenewLink->setEnabled(false);
    btnRevokeLink->setEnabled(false);
    const auto handler = withContext<TemplateParamItem>(
        this, [this, change, title](auto reply) { linkChanged(std::move(reply), change, title); });
    if (change == LinkChange::Renew)
        TemplateManager::RenewTemplateLink(item, handler);
    else
        TemplateManager::RevokeTemplateLink(item, handler);
}

void ManuScriptGenWindowController::linkChanged(std::shared_ptr<TemplateParamItem> reply,
                                                LinkChange change, const QString& title) {
    btnRenewLink->setEnabled(true);
    btnRevokeLink->setEnabled(true);
    if (reply->Exception()) {
        MyAlert::alert(Messages::linkFailedTitle(), reply->ExceptionMessage());
        return;
    }
    // The shown page came through the old address, which may no longer work.
    if (m_shownTemplate && !reply->Uid().isEmpty() && m_shownTemplate->Uid() == reply->Uid())
        showTemplate(reply);
    // The items in templateParamList came from before the change and carry the earlier address,
    // which btnViewClick would load; the new list replaces them.
    requestCatalogue(reply->Uid());
    MyAlert::alert(Messages::noticeTitle(), change == LinkChange::Renew
                                                ? Messages::linkRenewed(title, reply->TemplateUrl())
                                                : Messages::linkRevoked(title));
}

// ---- font and character-table lists, upload

void ManuScriptGenWindowController::requestFontTableList(const QString& selectTitle) {
    TemplateManager::GetTemplateFontTableList(withContext<TemplateFontTableList>(
        this,
        [this, selectTitle](auto reply) { fontTableListArrived(std::move(reply), selectTitle); }));
}

void ManuScriptGenWindowController::requestFontList() {
    TemplateManager::GetTemplateFontList(withContext<TemplateFontList>(
        this, [this](auto reply) { fontListArrived(std::move(reply)); }));
}

void ManuScriptGenWindowController::fontListArrived(std::shared_ptr<TemplateFontList> reply) {
    QStringList names;
    for (const auto& font : reply->list()) names << font->FontName();
    replaceListEntries(formControl<QComboBox>(u"cmbTemplateFont"), names);
}

void ManuScriptGenWindowController::fontTableListArrived(
    std::shared_ptr<TemplateFontTableList> reply, const QString& selectTitle) {
    QStringList titles;
    for (const auto& table : reply->list()) titles << table->Title();
    auto* combo = formControl<QComboBox>(u"cmbTemplateFontTable");
    replaceListEntries(combo, titles);
    // The table just uploaded is the one the next 生成 is meant for.
    if (!selectTitle.isEmpty()) {
        // replaceListEntries has just kept the combo box's former text, so the title can only be
        // set after it.
        FormControls::setComboText(combo, selectTitle);
        if (combo->lineEdit()) combo->lineEdit()->setCursorPosition(0);
    }
}

void ManuScriptGenWindowController::btnRefreshFontListClick(QObject*) {
    requestFontList();
}

void ManuScriptGenWindowController::btnUploadFontTableClick(QObject*) {
    OpenPanelOptions options;
    options.allowsMultipleSelection = false;
    options.allowedFileTypes = {QStringLiteral("txt")};
    const PanelResult picked = Dialogs::runOpenPanel(options);
    if (picked.response != ModalResponseOK || picked.path.isEmpty()) return;
    // completeBaseName drops the last suffix only: "set.v2.txt" is titled "set.v2". Without a
    // callback, uploadArrived closes a successful upload with a notice.
    uploadTable(picked.path, QFileInfo(picked.path).completeBaseName(), nullptr);
}

// Reads a table file and sends it; uploadArrived finishes the work. A failure here or there clears
// m_retakeUploading, because the retake's callback, which clears it after a success, does not run
// then.
void ManuScriptGenWindowController::uploadTable(const QString& path, const QString& title,
                                                std::function<void()> then) {
    const QString text = TxtFileReaderWriter::getStringFromFile(path);
    // The reader reports a failure inside the returned string, so this test must come before the
    // text is used, or the error message would be uploaded as a table.
    if (TxtFileReaderWriter::isFailure(text)) {
        m_retakeUploading = false;
        MyAlert::alert(Messages::errorTitle(), Messages::readFailed(text));
        return;
    }
    const QFileInfo file(path);
    const qsizetype characters = wire::tableCharacters(text).size();
    auto request = std::make_shared<TemplateFontTableItem>();
    request->setTitle(title);
    request->setFileName(file.fileName());
    request->setBase64Text(Base64Coder::toBase64(text));
    // The name as chosen now goes with this upload's reply, whatever is chosen meanwhile.
    TemplateManager::UploadTemplateFontTableItem(
        request,
        withContext<TemplateFontTableItem>(this, [this, fileName = file.fileName(), title,
                                                  characters, then = std::move(then)](auto reply) {
            uploadArrived(std::move(reply), fileName, title, characters, then);
        }));
}

void ManuScriptGenWindowController::uploadArrived(std::shared_ptr<TemplateFontTableItem> reply,
                                                  const QString& fileName, const QString& title,
                                                  qsizetype characters,
                                                  const std::function<void()>& then) {
    if (reply->Exception()) {
        m_retakeUploading = false;
        MyAlert::alert(Messages::errorTitle(),
                       Messages::uploadFailed(fileName, reply->ExceptionMessage()));
        return;
    }
    // Only asks for the list, whose reply comes later. A retake does not wait for it, as its
    // callback writes the title into the combo box itself.
    requestFontTableList(title);
    // With a callback the work goes on from here, so the success notice is left out.
    if (then) {
        then();
        return;
    }
    // The Chinese locale groups the digits: 12345 characters read as 12,345.
    MyAlert::alert(Messages::noticeTitle(),
                   Messages::uploadDone(
                       QLocale(QLocale::Chinese, QLocale::China).toString(qint64(characters))));
}

// ---- configuration file

void ManuScriptGenWindowController::btnExportConfigClick(QObject*) {
    const std::shared_ptr<TemplateParamItem> item = form2TemplateParamItem();
    SavePanelOptions options;
    options.allowedFileTypes = {QStringLiteral("json")};
    options.allowsOtherFileTypes = false;
    options.nameFieldStringValue =
        fileStem(item->Title(), QStringLiteral("模板参数")) + QStringLiteral(".json");
    const PanelResult target = Dialogs::runSavePanel(options);
    if (target.response != ModalResponseOK || target.path.isEmpty()) return;

    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failure
    // leaves an existing file as it was.
    QSaveFile file(target.path);
    const QByteArray bytes = TemplateForm::configJson(*item);
    // The steps run in order and stop at the first failure; a write shorter than the data counts
    // as one, so an incomplete configuration is not committed.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        MyAlert::alert(Messages::errorTitle(), Messages::configSaveFailed(file.errorString()));
        return;
    }
    MyAlert::alert(Messages::noticeTitle(), Messages::configExported(target.path));
}

void ManuScriptGenWindowController::btnImportConfigClick(QObject*) {
    OpenPanelOptions options;
    options.allowsMultipleSelection = false;
    options.allowedFileTypes = {QStringLiteral("json")};
    const PanelResult picked = Dialogs::runOpenPanel(options);
    if (picked.response != ModalResponseOK || picked.path.isEmpty()) return;

    QFile file(picked.path);
    if (!file.open(QIODevice::ReadOnly)) {
        MyAlert::alert(Messages::errorTitle(), Messages::readFailed(file.errorString()));
        return;
    }
    // Tested before readAll, so that a file over the limit is not read into memory.
    if (file.size() > TemplateForm::kMaxConfigFileSize) {
        MyAlert::alert(Messages::errorTitle(),
                       QStringLiteral("所选文件不是模板参数配置：文件太大（超过 1 MB）"));
        return;
    }
    const auto read = TemplateForm::readConfigJson(file.readAll());
    if (!read.ok()) {
        MyAlert::alert(Messages::errorTitle(), read.error());
        return;
    }
    // The form is first touched here, so a file that could not be read leaves the user's entries
    // alone.
    templateParamItem2Form(**read);
}

// ---- PDF

bool ManuScriptGenWindowController::isExportingPdf() const {
    return m_pdfDownload && m_pdfDownload->isRunning();
}

QString ManuScriptGenWindowController::printFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
        .filePath(QStringLiteral("scribora-print"));
}

void ManuScriptGenWindowController::btnExportPdfClick(QObject*) {
    if (isExportingPdf()) return;
    // What counts is the template on show, not the row selected in the list: startPdfDownload
    // takes the address from m_shownTemplate.
    if (!m_shownTemplate) {
        MyAlert::alert(Messages::noticeTitle(), Messages::noPageToExport());
        return;
    }
    SavePanelOptions options;
    options.allowedFileTypes = {QStringLiteral("pdf")};
    options.allowsOtherFileTypes = false;
    options.nameFieldStringValue =
        fileStem(m_shownTemplate->Title(), QStringLiteral("模板")) + QStringLiteral(".pdf");
    const PanelResult target = Dialogs::runSavePanel(options);
    if (target.response != ModalResponseOK || target.path.isEmpty()) return;
    startPdfDownload(target.path, PdfUse::Save);
}

void ManuScriptGenWindowController::printAtOnce() {
    // The page exists once a load was asked for; the script stays with it.
    QWebEngineScriptCollection& scripts = webView->page()->scripts();
    // Found by name after the first load. Inserted twice, the script would register two listeners
    // in each document.
    if (!scripts.find(QLatin1String(kPrintScriptName)).isEmpty()) return;
    QWebEngineScript script;
    script.setName(QLatin1String(kPrintScriptName));
    script.setSourceCode(QLatin1String(kPrintAtOnce));
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    scripts.insert(script);
}

void ManuScriptGenWindowController::watchTheEngine() {
    // One connection serves the page from then on; without the flag each further load would add
    // another.
    if (m_engineWatched) return;
    m_engineWatched = true;
    // A page whose engine died shows nothing and says nothing: the status line says it.
    connect(webView->page(), &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                if (status != QWebEnginePage::NormalTerminationStatus)
                    setPageStatus(Messages::pageEngineEnded());
            });
}

void ManuScriptGenWindowController::printAllPages() {
    if (!m_shownTemplate) return;
    if (isExportingPdf()) {
        MyAlert::alert(Messages::noticeTitle(), Messages::pdfBusy());
        return;
    }
    const QDir folder(printFolder());
    // mkpath also succeeds when the folder already exists, so only a real failure ends the print
    // here.
    if (!folder.mkpath(QStringLiteral("."))) {
        MyAlert::alert(Messages::errorTitle(), Messages::printFailed(Messages::noPrintFolder(
                                                   QDir::toNativeSeparators(folder.path()))));
        return;
    }
    // The name has no separator in it (fileStem), so the file stays in the folder.
    startPdfDownload(
        folder.filePath(fileStem(m_shownTemplate->Title(), QStringLiteral("模板")) + u".pdf"_qs),
        PdfUse::Print);
}

void ManuScriptGenWindowController::btnCancelPdfClick(QObject*) {
    if (!isExportingPdf()) return;
    // Set before the call, so that pdfDownloadEnded finds it even if the download reports its end
    // from within cancel.
    m_pdfCancelled = true;
    m_pdfDownload->cancel(Messages::pdfCancelled());
}

// Starts the download behind both export and printing. Both callers check first that a template is
// shown and that no download is running. The use travels along with the signals and decides in
// pdfDownloadEnded what becomes of the file.
void ManuScriptGenWindowController::startPdfDownload(const QString& path, PdfUse use) {
    const QUrl url = TemplateForm::templatePdfUrl(m_shownTemplate->TemplateUrl());
    if (!url.isValid()) {
        MyAlert::alert(Messages::errorTitle(), Messages::noPageToExport());
        return;
    }
    auto* download = new TemplatePdfDownload(url, path, this);
    m_pdfDownload = download;
    // Has to be false at the start, or a failure of this run would pass for a cancel and show no
    // alert.
    m_pdfCancelled = false;
    connect(download, &TemplatePdfDownload::progress, this,
            [this, use](qint64 received, qint64 total, int pages) {
                pdfDownloadMoved(received, total, pages, use);
            });
    connect(download, &TemplatePdfDownload::finished, this,
            [this, download, use](bool ok, const QString& message, int pages) {
                // Deletion waits for the event loop, because the download is still emitting this
                // very signal.
                download->deleteLater();
                pdfDownloadEnded(ok, message, pages, use);
            });
    btnExportPdf->setEnabled(false);
    btnCancelPdf->show();
    pdfProgress->setRange(0, 0);  // busy until the server says how much is coming
    pdfProgress->show();
    setPageStatus(use == PdfUse::Save ? Messages::pdfWaiting() : Messages::printWaiting());
    // Comes last: the signals are connected and the display is set up, so even an early report is
    // received and not overwritten.
    download->start();
}

void ManuScriptGenWindowController::pdfDownloadMoved(qint64 received, qint64 total, int pages,
                                                     PdfUse use) {
    // Without a known total the bar stays in the busy state from startPdfDownload. With one, 5 MiB
    // of 20 MiB gives the value 5120 in a range up to 20480. A total below 1024 bytes divides to
    // 0, and the range 0 to 0 again shows as busy.
    if (total > 0) {
        // In KiB, so that files past 2 GiB still fit the bar's int.
        pdfProgress->setRange(0, int(total / 1024));
        pdfProgress->setValue(int(received / 1024));
    }
    setPageStatus(Messages::pdfReceived(use == PdfUse::Print, received, total, pages));
    Q_EMIT pdfDownloadProgress(received, total, pages);
}

// On success message is the path of the written file, on failure the reason. The display is put
// back first for both uses; then saving ends with a notice, while printing goes on to open the
// file.
void ManuScriptGenWindowController::pdfDownloadEnded(bool ok, const QString& message, int pages,
                                                     PdfUse use) {
    btnExportPdf->setEnabled(true);
    btnCancelPdf->hide();
    pdfProgress->hide();
    setPageStatus(shownTemplateStatus());
    // Must be read before the flag is reset. A download that completed in spite of a cancel counts
    // as a success, because ok is tested as well.
    const bool cancelled = !ok && m_pdfCancelled;
    m_pdfCancelled = false;
    if (use == PdfUse::Save) {
        // Emitted for a cancelled run too; only the alert is held back, since the user already
        // knows.
        Q_EMIT pdfExportFinished(ok, message);
        if (cancelled) return;
        if (ok)
            MyAlert::alert(Messages::noticeTitle(), Messages::pdfExported(message, pages));
        else
            MyAlert::alert(Messages::errorTitle(), Messages::pdfFailed(message));
        return;
    }
    if (!ok) {
        Q_EMIT printFinished(false, message);
        if (!cancelled) MyAlert::alert(Messages::errorTitle(), Messages::printFailed(message));
        return;
    }
    // Printing ends with handing the file to the system's viewer. The file is left in place,
    // because the viewer needs it after this call.
    const bool handedOver = Dialogs::openUrl(QUrl::fromLocalFile(message));
    Q_EMIT printFinished(handedOver, handedOver ? message : Messages::noViewer(message));
    if (!handedOver)
        MyAlert::alert(Messages::errorTitle(),
                       Messages::noViewer(QDir::toNativeSeparators(message)));
}

QString ManuScriptGenWindowController::shownTemplateStatus() const {
    return m_shownTemplate ? QStringLiteral("模板：") + m_shownTemplate->Title() : QString();
}

// ---- Scans

bool ManuScriptGenWindowController::isSlicing() const {
    return m_sliceJob && m_sliceJob->isRunning();
}

void ManuScriptGenWindowController::btnSliceScansClick(QObject*) {
    if (isSlicing()) return;
    // Each page's code tells its template and revision: no template needs to be shown.
    OpenPanelOptions scans;
    scans.allowsMultipleSelection = true;
    scans.allowedFileTypes = {QStringLiteral("png"), QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                              QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("pdf")};
    const PanelResult picked = Dialogs::runOpenPanel(scans);
    const QStringList& paths = picked.paths;
    if (picked.response != ModalResponseOK || paths.isEmpty()) return;
    // The results go to a folder of their own, named in the save panel.
    SavePanelOptions folder;
    folder.allowsOtherFileTypes = true;
    folder.nameFieldStringValue =
        m_shownTemplate
            ? fileStem(m_shownTemplate->Title(), QStringLiteral("模板")) + QStringLiteral(" 切字")
            : QStringLiteral("扫描切字");
    const PanelResult target = Dialogs::runSavePanel(folder);
    if (target.response != ModalResponseOK || target.path.isEmpty()) return;

    auto* job = ScanSliceJob::withThisSession(paths, target.path, this);
    m_sliceJob = job;
    connect(job, &ScanSliceJob::progress, this, [this](int done, int total, const QString& line) {
        sliceProgress->setRange(0, total);
        sliceProgress->setValue(done);
        // The line goes in last, so a "%1" or "%2" within it is not mistaken for a placeholder.
        setPageStatus(QStringLiteral("扫描切字 %1/%2：%3").arg(done).arg(total).arg(line));
    });
    connect(job, &ScanSliceJob::finished, this, [this, job](bool ok, const QString& report) {
        // Its thread may still be winding down: the run is over all the same, and the button
        // takes the next one at once.
        m_sliceJob.clear();
        // The job is still emitting this signal, so it is deleted later, from the event loop.
        job->deleteLater();
        btnSliceScans->setEnabled(true);
        sliceProgress->hide();
        setPageStatus(shownTemplateStatus());
        // Emitted when the button and the status line are already back, so a listener finds the
        // window ready for another run.
        Q_EMIT slicingFinished(ok, report);
        // "…完成" is a notice (information icon), the other a failure's warning.
        MyAlert::alert(ok ? Messages::slicingDone() : Messages::slicingFailed(), report);
    });
    btnSliceScans->setEnabled(false);
    // Starts from the number of chosen files; the first progress report replaces it with the job's
    // own total.
    sliceProgress->setRange(0, int(paths.size()));
    sliceProgress->setValue(0);
    sliceProgress->show();
    setPageStatus(QStringLiteral("正在读取扫描件的页码…"));
    job->start();
}

// ---- Glyph review

void ManuScriptGenWindowController::btnReviewGlyphsClick(QObject*) {
    OpenPanelOptions folders;
    folders.canChooseDirectories = true;
    folders.allowsMultipleSelection = true;
    const PanelResult picked = Dialogs::runOpenPanel(folders);
    if (picked.response != ModalResponseOK || picked.paths.isEmpty()) return;
    GlyphReviewWindowController* review = GlyphReviewWindowController::openReview(picked.paths);
    // Without a new review window the pointer to the previous one stays.
    if (!review) return;
    glyphReviewWindowController = review;
    // Each opened review gets a connection of its own, so an older review window can still ask for
    // a retake sheet.
    connect(review, &GlyphReviewWindowController::retakeTableWritten, this,
            &ManuScriptGenWindowController::makeRetakeTemplate);
}

// Turns a written retake table into a new template: the table is uploaded, then the callback fills
// the form and generates. The form serves as the carrier because generate reads its request from
// there, so the matching template's values replace what the user had entered.
void ManuScriptGenWindowController::makeRetakeTemplate(const QString& tablePath,
                                                       const QString& templateUid,
                                                       const QString& templateTitle) {
    const QString title = templateTitle.isEmpty() ? QStringLiteral("补写")
                                                  : QStringLiteral("%1 补写").arg(templateTitle);
    // A second click on 补写底板 while the first is on its way would make a second template.
    if (m_retakeUploading) return;
    // Held while the upload is on its way. It is cleared in the callback below or on the failure
    // paths of uploadTable and uploadArrived; a new way out of the upload has to clear it too, or
    // later retakes would be ignored.
    m_retakeUploading = true;
    uploadTable(tablePath, title, [this, title, templateUid] {
        m_retakeUploading = false;
        // The retake sheet looks as the sheets it completes: that template's parameters, with
        // the new table and a title of its own.
        if (templateParamList)
            for (const auto& item : templateParamList->list())
                if (!templateUid.isEmpty() && item->Uid() == templateUid) {
                    templateParamItem2Form(*item);
                    break;
                }
        // Has to follow templateParamItem2Form, which would otherwise write the old title and
        // table over these. If no template matched, the form's current values are used with the
        // new title and table.
        formControl<QLineEdit>(u"txtTemplateTitle")->setText(title);
        // Set directly, since the reply to the list request from uploadArrived may still be on its
        // way.
        FormControls::setComboText(formControl<QComboBox>(u"cmbTemplateFontTable"), title);
        Q_EMIT retakeTemplateRequested(title);
        // Passing true empties the Uid in the request. The form now holds the original template's
        // values, and with its Uid the service would make a revision of that template instead of a
        // separate one.
        generate(true);
        // The request came from the review window, so this window is shown for the user to see the
        // result.
        showWindow(nullptr);
    });
}
