#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <functional>
#include <memory>

#include "ControlForm.h"
#include "TemplateFontList.h"
#include "TemplateFontTableItem.h"
#include "TemplateFontTableList.h"
#include "TemplateParamItem.h"
#include "TemplateParamList.h"
#include "WebView.h"
#include "WindowController.h"

class GlyphReviewWindowController;
class ScanSliceJob;
class TemplatePdfDownload;

// The handwriting template generator window: the template catalogue, the parameter form, the
// template page, generation, the font and character-table lists and the upload of tables.
//
// A generated template becomes the window's current one: 编号 shows its identifier and the
// catalogue selects it, so the next 生成 makes a new revision of it; 另存为新模板 forks. The
// template's PDF, for saving or printing, is the service's, downloaded.
class ManuScriptGenWindowController : public WindowController {
    Q_OBJECT
public:
    ManuScriptGenWindowController();

    // The last catalogue reply; absent until the first one arrives.
    std::shared_ptr<TemplateParamList> templateParamList;

    // Controls of the window; the layout owns them. The form's own controls and labels are
    // reached by name through formControl().
    QPointer<QComboBox> cmbTemplateParamList;
    QPointer<QPushButton> btnView;
    QPointer<QPushButton> btnRenewLink;
    QPointer<QPushButton> btnRevokeLink;
    QPointer<QPushButton> btnExportConfig;
    QPointer<QPushButton> btnImportConfig;
    QPointer<QPushButton> btnOutFrameColor;
    QPointer<QPushButton> btnInFrameColor;
    QPointer<QPushButton> btnRefreshFontList;
    QPointer<QPushButton> btnUploadFontTable;
    QPointer<QPushButton> btnGenerateTemplate;
    QPointer<QPushButton> btnSaveAsNewTemplate;
    QPointer<QPushButton> btnExportPdf;
    QPointer<QPushButton> btnCancelPdf;
    QPointer<QProgressBar> pdfProgress;
    QPointer<QPushButton> btnSliceScans;
    QPointer<QProgressBar> sliceProgress;
    QPointer<QPushButton> btnReviewGlyphs;
    QPointer<QLabel> lblPageStatus;
    QPointer<WebView> webView;
    // The page area: a hint until the first page is asked for, then the web view (whose
    // engine starts only then, so the window opens at once).
    QPointer<QStackedWidget> pageStack;

    template <class T>
    T* formControl(QStringView name) const {
        return m_form.control<T>(name);
    }

    // The form (see ControlForm and the field table).
    std::shared_ptr<TemplateParamItem> form2TemplateParamItem() const;
    void templateParamItem2Form(const TemplateParamItem& item);
    // A px field's text changed by the user: its centimetre label follows.
    void controlTextDidChange(QObject* field);
    void btnFrameColorClick(QObject* sender);
    void colorDidChange0(QObject* sender);
    void colorDidChange1(QObject* sender);

    // Catalogue, viewing and generation.
    void btnViewClick(QObject* sender);
    void btnGenerateTemplateClick(QObject* sender);
    void btnSaveAsNewTemplateClick(QObject* sender);
    // Loads a template's page with the app's session (SessionCookies.h).
    void loadTemplateUrl(const QString& address);

    // The link of the template selected in the catalogue: a new one (the old one stops at
    // once), or none after the user confirms; the service decides who may.
    void btnRenewLinkClick(QObject* sender);
    void btnRevokeLinkClick(QObject* sender);

    // Font and character-table lists, upload.
    void btnRefreshFontListClick(QObject* sender);
    void btnUploadFontTableClick(QObject* sender);

    // The form's record as a file, and back; the template's PDF saved, or handed to the
    // system's viewer to print (the page's 打印全部页面).
    void btnExportConfigClick(QObject* sender);
    void btnImportConfigClick(QObject* sender);
    void btnExportPdfClick(QObject* sender);
    void btnCancelPdfClick(QObject* sender);
    void printAllPages();
    // A PDF download, for saving or printing, is under way.
    bool isExportingPdf() const;
    // Where PDFs to print are downloaded: one file per template title, replaced each time.
    static QString printFolder();

    // Scans of the shown template cut into one image per cell, as scribora-slice does.
    void btnSliceScansClick(QObject* sender);
    bool isSlicing() const;

    // 字形审校 of cut folders, in a window of its own; the newest one opened from here.
    void btnReviewGlyphsClick(QObject* sender);
    QPointer<GlyphReviewWindowController> glyphReviewWindowController;
    // A retake table is being uploaded: another one waits until it is done or refused.
    bool m_retakeUploading = false;
    // A retake table from the review: uploaded as a character table, then a new template of
    // the folders' template (the form's, when the catalogue lacks it) generated for it.
    void makeRetakeTemplate(const QString& tablePath, const QString& templateUid,
                            const QString& templateTitle);

Q_SIGNALS:
    // A PDF export ended (path on success, the reason otherwise; cancelled: the reason too).
    void pdfExportFinished(bool ok, const QString& pathOrReason);
    // A PDF download moved on: bytes of total (-1 when unknown), page objects seen so far.
    void pdfDownloadProgress(qint64 received, qint64 total, int pages);
    // A PDF to print was handed to the system's viewer (its path), or why not.
    void printFinished(bool ok, const QString& pathOrReason);
    // A slicing run ended; report as shown to the user.
    void slicingFinished(bool ok, const QString& report);
    // A retake table was uploaded under this title and its template asked for.
    void retakeTemplateRequested(const QString& tableTitle);

protected:
    void windowDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void bindControls();
    void wireButton(QPushButton* button, void (ManuScriptGenWindowController::*action)(QObject*));
    void fitFormPanel();
    // The form panel's combo boxes take the wheel only once focused; until then it scrolls
    // the panel.
    void letTheWheelScrollThePanel();
    bool wheelForThePanel(QObject* watched, QEvent* event);
    // The line above the page, also as its tooltip: a long line (a scan's name) never widens
    // the window.
    void setPageStatus(const QString& text);
    enum class PdfUse { Save, Print };

    void generate(bool asNewTemplate);
    void requestCatalogue(const QString& selectUid = {});
    // selectTitle: the table to select once the list is in (one just uploaded).
    void requestFontTableList(const QString& selectTitle = {});
    void requestFontList();
    void catalogueArrived(std::shared_ptr<TemplateParamList> reply, int request,
                          const QString& selectUid);
    void generationArrived(std::shared_ptr<TemplateParamItem> reply);
    enum class LinkChange { Renew, Revoke };
    void changeLink(LinkChange change);
    void linkChanged(std::shared_ptr<TemplateParamItem> reply, LinkChange change,
                     const QString& title);
    void fontListArrived(std::shared_ptr<TemplateFontList> reply);
    void fontTableListArrived(std::shared_ptr<TemplateFontTableList> reply,
                              const QString& selectTitle);
    // Uploads a table file under a title; then runs after a successful upload instead of the
    // notice.
    void uploadTable(const QString& path, const QString& title, std::function<void()> then);
    void uploadArrived(std::shared_ptr<TemplateFontTableItem> reply, const QString& fileName,
                       const QString& title, qsizetype characters,
                       const std::function<void()>& then);
    void markRefusal(QLineEdit* field);
    void showTemplate(std::shared_ptr<TemplateParamItem> item);
    void printAtOnce();
    void watchTheEngine();
    bool m_engineWatched = false;
    void startPdfDownload(const QString& path, PdfUse use);
    void pdfDownloadMoved(qint64 received, qint64 total, int pages, PdfUse use);
    void pdfDownloadEnded(bool ok, const QString& message, int pages, PdfUse use);
    QString shownTemplateStatus() const;

    ControlForm m_form;
    QPointer<QScrollArea> m_formScroll;
    QPointer<QWidget> m_formContent;
    // The record whose page the web view shows: the template a PDF is asked for.
    std::shared_ptr<TemplateParamItem> m_shownTemplate;
    QPointer<TemplatePdfDownload> m_pdfDownload;
    bool m_pdfCancelled = false;
    // Catalogue requests made and the latest whose reply is shown: an older reply that comes
    // late does not replace a newer list.
    int m_catalogueRequests = 0;
    int m_catalogueShown = 0;
    QPointer<ScanSliceJob> m_sliceJob;
};
