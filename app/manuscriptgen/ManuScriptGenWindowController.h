#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <memory>

#include "ControlForm.h"
#include "TemplateFontList.h"
#include "TemplateFontTableItem.h"
#include "TemplateFontTableList.h"
#include "TemplateParamItem.h"
#include "TemplateParamList.h"
#include "WebView.h"
#include "WindowController.h"

class ScanSliceJob;
class TemplatePdfExport;

// The handwriting template generator window: the template catalogue, the parameter form, the
// template page, generation, the font and character-table lists and the upload of tables.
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
    QPointer<QPushButton> btnExportConfig;
    QPointer<QPushButton> btnImportConfig;
    QPointer<QPushButton> btnOutFrameColor;
    QPointer<QPushButton> btnInFrameColor;
    QPointer<QPushButton> btnRefreshFontList;
    QPointer<QPushButton> btnUploadFontTable;
    QPointer<QPushButton> btnGenerateTemplate;
    QPointer<QPushButton> btnExportPdf;
    QPointer<QProgressBar> pdfProgress;
    QPointer<QPushButton> btnSliceScans;
    QPointer<QProgressBar> sliceProgress;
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
    void loadTemplateUrl(const QString& address);

    // Font and character-table lists, upload.
    void btnRefreshFontListClick(QObject* sender);
    void btnUploadFontTableClick(QObject* sender);

    // The form's record as a file, and back; the page as a PDF.
    void btnExportConfigClick(QObject* sender);
    void btnImportConfigClick(QObject* sender);
    void btnExportPdfClick(QObject* sender);
    bool isExportingPdf() const;

    // Scans of the shown template cut into one image per cell, as scribora-slice does.
    void btnSliceScansClick(QObject* sender);
    bool isSlicing() const;

Q_SIGNALS:
    // A PDF export ended (path on success, the reason otherwise).
    void pdfExportFinished(bool ok, const QString& pathOrReason);
    // A slicing run ended; report as shown to the user.
    void slicingFinished(bool ok, const QString& report);

protected:
    void windowDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void bindControls();
    void wireButton(QPushButton* button, void (ManuScriptGenWindowController::*action)(QObject*));
    void fitFormPanel();
    void requestCatalogue();
    void requestFontTableList();
    void requestFontList();
    void catalogueArrived(std::shared_ptr<TemplateParamList> reply);
    void generationArrived(std::shared_ptr<TemplateParamItem> reply);
    void fontListArrived(std::shared_ptr<TemplateFontList> reply);
    void fontTableListArrived(std::shared_ptr<TemplateFontTableList> reply);
    void uploadArrived(std::shared_ptr<TemplateFontTableItem> reply, const QString& fileName);
    void markRefusal(QLineEdit* field);
    void showTemplate(std::shared_ptr<TemplateParamItem> item);
    void pdfExportEnded(bool ok, const QString& message, int pages);

    ControlForm m_form;
    QPointer<QScrollArea> m_formScroll;
    QPointer<QWidget> m_formContent;
    // The record whose page the web view shows: its paper sizes the PDF.
    std::shared_ptr<TemplateParamItem> m_shownTemplate;
    QPointer<TemplatePdfExport> m_pdfExport;
    QPointer<ScanSliceJob> m_sliceJob;
};
