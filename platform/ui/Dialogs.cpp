/*
 * Sends message boxes, questions, file panels and links through one replaceable backend. The
 * static functions of Dialogs work out title, icon and type filters, then hand over to whatever
 * backend() answers. By default that is the Qt backend, whose dialogs block until the user closes
 * them. A ScriptedDialogs takes that place while it lives: it records what was asked and answers
 * from queues filled beforehand, without opening a window. A cancelled panel gives a default
 * PanelResult.
 */
#include "Dialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace {

// What a file of each type is called in a panel's type list.
QString kindOfType(const QString& type) {
    // Types are matched in any case and without a dot. Types that share a name here end up in one
    // filter entry in nameFilters.
    const QString t = type.toLower();
    if (t == u"txt") return QStringLiteral("文本文件");
    if (t == u"pdf") return QStringLiteral("PDF 文件");
    if (t == u"json") return QStringLiteral("JSON 文件");
    if (t == u"csv") return QStringLiteral("CSV 表格");
    if (t == u"svg") return QStringLiteral("SVG 图形");
    if (t == u"ufo") return QStringLiteral("UFO 字体源");
    static const QStringList images = {"png", "jpg", "jpeg", "tif", "tiff", "bmp", "gif", "webp"};
    if (images.contains(t)) return QStringLiteral("图片");
    static const QStringList fonts = {"otf", "ttf", "woff", "woff2"};
    if (fonts.contains(t)) return QStringLiteral("字体文件");
    // An unlisted type is named by its own letters: "xyz" gives "XYZ 文件".
    return QStringLiteral("%1 文件").arg(t.toUpper());
}

// A box's title is the title bar's: a headline that long is cut there.
constexpr qsizetype kLongestTitle = 16;

// An empty list allows every file. Otherwise the part after the last dot decides, in any case:
// "A.PDF" passes for "pdf", and a name without a dot does not.
bool hasAllowedType(const QString& path, const QStringList& types) {
    return types.isEmpty() || types.contains(QFileInfo(path).suffix(), Qt::CaseInsensitive);
}

// Messages come from files and from the service: shown as text, never as markup with links.
void setPlainTexts(QMessageBox& box, const AlertBox& alert) {
    box.setWindowTitle(alert.title);
    box.setText(alert.message);
    box.setInformativeText(alert.information);
    box.setTextFormat(Qt::PlainText);
    // Qt makes this label only when the informative text is set and not empty, so the search has
    // to come after setInformativeText and may find nothing.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
    }
}

class QtDialogs final : public DialogBackend {
public:
    void alert(const AlertBox& alert) override {
        // With no active window the parent is null and the box stands on its own.
        QMessageBox box(QApplication::activeWindow());
        setPlainTexts(box, alert);
        box.setStandardButtons(QMessageBox::Ok);
        switch (alert.icon) {
            case AlertIcon::Information:
                box.setIcon(QMessageBox::Information);
                break;
            case AlertIcon::Question:
                box.setIcon(QMessageBox::Question);
                break;
            case AlertIcon::Warning:
                box.setIcon(QMessageBox::Warning);
                break;
            case AlertIcon::About: {
                // The application's own icon, as an about box shows it; else the information icon.
                const QIcon icon = QApplication::windowIcon();
                if (icon.isNull())
                    box.setIcon(QMessageBox::Information);
                else
                    box.setIconPixmap(icon.pixmap(64));
                break;
            }
        }
        box.exec();
    }

    bool confirm(const AlertBox& question, const QString& acceptText) override {
        QMessageBox box(QApplication::activeWindow());
        setPlainTexts(box, question);
        box.setIcon(QMessageBox::Question);
        QPushButton* accept = box.addButton(acceptText, QMessageBox::AcceptRole);
        box.addButton(QMessageBox::Cancel);
        // Enter accepts the question; Escape or closing the box counts as Cancel.
        box.setDefaultButton(accept);
        box.exec();
        // Compared by button, since the accept button is a custom one and has no standard code to
        // test for.
        return box.clickedButton() == accept;
    }

    PanelResult runOpenPanel(const OpenPanelOptions& options) override {
        // Folders get a panel of their own, where the allowed file types play no part.
        if (options.canChooseDirectories) return runFolderPanel(options);
        QFileDialog dialog(QApplication::activeWindow());
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(options.allowsMultipleSelection ? QFileDialog::ExistingFiles
                                                           : QFileDialog::ExistingFile);
        if (!options.allowedFileTypes.isEmpty())
            dialog.setNameFilters(Dialogs::nameFilters(options.allowedFileTypes));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        // A typed name gets past the name filter; the allowed types still hold.
        const QStringList paths = dialog.selectedFiles();
        // One file of another type discards the whole selection, so a caller never gets part of
        // what was chosen.
        for (const QString& path : paths)
            if (!hasAllowedType(path, options.allowedFileTypes)) return {};
        return {ModalResponseOK, paths.constFirst(), paths};
    }

    // Qt's own folder dialog, whose lists are told to take several folders: the desktop's
    // folder dialogs take one only.
    PanelResult runFolderPanel(const OpenPanelOptions& options) {
        QFileDialog dialog(QApplication::activeWindow());
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        if (options.allowsMultipleSelection) {
            // Has to come before the search below: the list views exist only in Qt's own dialog,
            // not in a native one.
            dialog.setOption(QFileDialog::DontUseNativeDialog, true);
            for (QAbstractItemView* view :
                 dialog.findChildren<QAbstractItemView*>(QStringLiteral("listView")) +
                     dialog.findChildren<QAbstractItemView*>(QStringLiteral("treeView")))
                view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        }
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        QStringList paths;
        // Only existing folders are kept; when none is left the panel counts as cancelled.
        for (const QString& path : dialog.selectedFiles())
            if (QFileInfo(path).isDir()) paths << path;
        if (paths.isEmpty()) return {};
        return {ModalResponseOK, paths.constFirst(), paths};
    }

    PanelResult runSavePanel(const SavePanelOptions& options) override {
        QFileDialog dialog(QApplication::activeWindow());
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!options.allowedFileTypes.isEmpty()) {
            dialog.setNameFilters(Dialogs::nameFilters(options.allowedFileTypes));
            // Completes a name typed without a suffix: "report" with the types pdf and svg becomes
            // "report.pdf".
            if (!options.allowsOtherFileTypes)
                dialog.setDefaultSuffix(options.allowedFileTypes.constFirst());
        }
        if (!options.nameFieldStringValue.isEmpty()) {
            const QFileInfo info(options.nameFieldStringValue);
            // A full path opens the panel in that file's folder; a bare name leaves the panel in
            // its own starting folder.
            if (info.isAbsolute()) dialog.setDirectory(info.absolutePath());
            dialog.selectFile(options.nameFieldStringValue);
        }
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        QString path = dialog.selectedFiles().constFirst();
        // The default suffix leaves a name alone that already has one, so a foreign suffix is
        // handled here: "a.txt" where only pdf is allowed becomes "a.txt.pdf".
        if (!options.allowsOtherFileTypes && !options.allowedFileTypes.isEmpty() &&
            !hasAllowedType(path, options.allowedFileTypes))
            path += QLatin1Char('.') + options.allowedFileTypes.constFirst();
        // Only path is filled in; a save panel names a single file and leaves paths empty.
        return {ModalResponseOK, path};
    }

    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

QtDialogs g_qtDialogs;
// Null means the Qt backend. The pointer is not owned.
DialogBackend* g_backend = nullptr;

}  // namespace

void Dialogs::alert(const QString& message, const QString& information) {
    backend()->alert(alertBox(message, information));
}

void Dialogs::about(const QString& title, const QString& text) {
    // The title serves twice, as the window's title and as the headline in the box.
    backend()->alert({title, title, text, AlertIcon::About});
}

bool Dialogs::confirm(const QString& message, const QString& information,
                      const QString& acceptText) {
    return backend()->confirm({titleFor(message), message, information, AlertIcon::Question},
                              acceptText);
}

// Uses the message as the window title when it says something and fits. A bare word such as "错误",
// an empty or many-line message, or one over 16 UTF-16 units gives the application's name instead.
QString Dialogs::titleFor(const QString& message) {
    const QString headline = message.trimmed();
    static const QStringList bare = {QStringLiteral("提示"), QStringLiteral("错误"),
                                     QStringLiteral("警告"), QStringLiteral("注意")};
    if (headline.isEmpty() || bare.contains(headline) || headline.size() > kLongestTitle ||
        headline.contains(u'\n'))
        return applicationName;
    return headline;
}

// Chooses the icon by how the message is worded: "保存成功" ends in "成功" and gets the information
// icon, while "保存失败" matches nothing and gets the warning. Trimming affects only this choice and
// the title; the box shows the message as given.
AlertBox Dialogs::alertBox(const QString& message, const QString& information) {
    const QString headline = message.trimmed();
    const bool notice = headline == QStringLiteral("提示") ||
                        headline.endsWith(QStringLiteral("完成")) ||
                        headline.endsWith(QStringLiteral("成功"));
    return {titleFor(message), message, information,
            notice ? AlertIcon::Information : AlertIcon::Warning};
}

// Groups the types by kind, with a joint entry in front when there are several kinds. png, jpg and
// pdf give "支持的文件 (*.png *.jpg *.pdf)", "图片 (*.png *.jpg)" and "PDF 文件 (*.pdf)"; otf and ttf alone
// give just "字体文件 (*.otf *.ttf)".
QStringList Dialogs::nameFilters(const QStringList& types) {
    QStringList kinds;  // in the order the types come
    QHash<QString, QStringList> patterns;
    for (const QString& type : types) {
        const QString kind = kindOfType(type);
        // The hash has no order of its own, so kinds remembers the first appearance of each.
        if (!kinds.contains(kind)) kinds << kind;
        patterns[kind] << QStringLiteral("*.") + type;
    }
    QStringList filters;
    if (kinds.size() > 1) {
        QStringList all;
        for (const QString& type : types) all << QStringLiteral("*.") + type;
        filters << QStringLiteral("支持的文件 (%1)").arg(all.join(u' '));
    }
    for (const QString& kind : kinds)
        filters << QStringLiteral("%1 (%2)").arg(kind, patterns.value(kind).join(u' '));
    return filters;
}

// Callers can read paths alone, whether one file or several were chosen.
PanelResult Dialogs::runOpenPanel(const OpenPanelOptions& options) {
    PanelResult result = backend()->runOpenPanel(options);
    // A backend that names one file gives it in path only.
    if (result.paths.isEmpty() && !result.path.isEmpty()) result.paths = {result.path};
    return result;
}

PanelResult Dialogs::runSavePanel(const SavePanelOptions& options) {
    return backend()->runSavePanel(options);
}

bool Dialogs::openUrl(const QUrl& url) {
    return backend()->openUrl(url);
}

// The backend must outlive its use here; passing null brings the Qt one back.
void Dialogs::setBackend(DialogBackend* backend) {
    g_backend = backend;
}

DialogBackend* Dialogs::backend() {
    return g_backend ? g_backend : &g_qtDialogs;
}

ScriptedDialogs::ScriptedDialogs() {
    Dialogs::setBackend(this);
}

ScriptedDialogs::~ScriptedDialogs() {
    // Steps down only if still in charge, so destroying an older instance does not remove a newer
    // one that replaced it.
    if (Dialogs::backend() == this) Dialogs::setBackend(nullptr);
}

void ScriptedDialogs::alert(const AlertBox& box) {
    const Alert a{box.message, box.information, box.title, box.icon};
    // Recorded before the callback and the signal, so both already find this alert in the list.
    alerts.append(a);
    if (onAlert) onAlert(a);
    Q_EMIT alerted(box.message, box.information);
}

bool ScriptedDialogs::confirm(const AlertBox& box, const QString&) {
    confirms.append({box.message, box.information, box.title, box.icon});
    // With no answer left the question counts as declined; testing for emptiness first keeps
    // dequeue off an empty queue.
    return !confirmAnswers.isEmpty() && confirmAnswers.dequeue();
}

PanelResult ScriptedDialogs::runOpenPanel(const OpenPanelOptions& options) {
    openRequests.append(options);
    // Each request uses up one answer, in the order they were queued; once they run out, panels
    // behave as if cancelled.
    return openAnswers.isEmpty() ? PanelResult{} : openAnswers.dequeue();
}

PanelResult ScriptedDialogs::runSavePanel(const SavePanelOptions& options) {
    saveRequests.append(options);
    return saveAnswers.isEmpty() ? PanelResult{} : saveAnswers.dequeue();
}

bool ScriptedDialogs::openUrl(const QUrl& url) {
    // The address is only noted, and the preset answer tells the caller whether opening worked.
    openedUrls.append(url);
    return openUrlAnswer;
}
