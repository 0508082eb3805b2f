#include "Dialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace {

QString nameFilter(const QStringList& types) {
    QStringList patterns;
    for (const QString& t : types) patterns << QStringLiteral("*.") + t;
    return patterns.isEmpty() ? QString() : QStringLiteral("文本文件 (%1)").arg(patterns.join(' '));
}

bool hasAllowedType(const QString& path, const QStringList& types) {
    return types.isEmpty() || types.contains(QFileInfo(path).suffix(), Qt::CaseInsensitive);
}

// Messages come from files and from the service: shown as text, never as markup with links.
void setPlainTexts(QMessageBox& box, const QString& message, const QString& information) {
    box.setWindowTitle(message);
    box.setText(message);
    box.setInformativeText(information);
    box.setTextFormat(Qt::PlainText);
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
    }
}

class QtDialogs final : public DialogBackend {
public:
    void alert(const QString& message, const QString& information) override {
        QMessageBox box(QApplication::activeWindow());
        setPlainTexts(box, message, information);
        box.setStandardButtons(QMessageBox::Ok);
        box.setIcon(message == QStringLiteral("提示") ? QMessageBox::Information
                                                      : QMessageBox::Warning);
        box.exec();
    }

    bool confirm(const QString& message, const QString& information,
                 const QString& acceptText) override {
        QMessageBox box(QApplication::activeWindow());
        setPlainTexts(box, message, information);
        box.setIcon(QMessageBox::Question);
        QPushButton* accept = box.addButton(acceptText, QMessageBox::AcceptRole);
        box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(accept);
        box.exec();
        return box.clickedButton() == accept;
    }

    PanelResult runOpenPanel(const OpenPanelOptions& options) override {
        if (options.canChooseDirectories) return runFolderPanel(options);
        QFileDialog dialog(QApplication::activeWindow());
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(options.allowsMultipleSelection ? QFileDialog::ExistingFiles
                                                           : QFileDialog::ExistingFile);
        if (!options.allowedFileTypes.isEmpty())
            dialog.setNameFilter(nameFilter(options.allowedFileTypes));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        // A typed name gets past the name filter; the allowed types still hold.
        const QStringList paths = dialog.selectedFiles();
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
            dialog.setOption(QFileDialog::DontUseNativeDialog, true);
            for (QAbstractItemView* view :
                 dialog.findChildren<QAbstractItemView*>(QStringLiteral("listView")) +
                     dialog.findChildren<QAbstractItemView*>(QStringLiteral("treeView")))
                view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        }
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        QStringList paths;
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
            dialog.setNameFilter(nameFilter(options.allowedFileTypes));
            if (!options.allowsOtherFileTypes)
                dialog.setDefaultSuffix(options.allowedFileTypes.constFirst());
        }
        if (!options.nameFieldStringValue.isEmpty()) {
            const QFileInfo info(options.nameFieldStringValue);
            if (info.isAbsolute()) dialog.setDirectory(info.absolutePath());
            dialog.selectFile(options.nameFieldStringValue);
        }
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        QString path = dialog.selectedFiles().constFirst();
        if (!options.allowsOtherFileTypes && !options.allowedFileTypes.isEmpty() &&
            !hasAllowedType(path, options.allowedFileTypes))
            path += QLatin1Char('.') + options.allowedFileTypes.constFirst();
        return {ModalResponseOK, path};
    }

    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

QtDialogs g_qtDialogs;
DialogBackend* g_backend = nullptr;

}  // namespace

void Dialogs::alert(const QString& message, const QString& information) {
    backend()->alert(message, information);
}

bool Dialogs::confirm(const QString& message, const QString& information,
                      const QString& acceptText) {
    return backend()->confirm(message, information, acceptText);
}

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
    if (Dialogs::backend() == this) Dialogs::setBackend(nullptr);
}

void ScriptedDialogs::alert(const QString& message, const QString& information) {
    const Alert a{message, information};
    alerts.append(a);
    if (onAlert) onAlert(a);
    Q_EMIT alerted(message, information);
}

bool ScriptedDialogs::confirm(const QString& message, const QString& information, const QString&) {
    confirms.append({message, information});
    return !confirmAnswers.isEmpty() && confirmAnswers.dequeue();
}

PanelResult ScriptedDialogs::runOpenPanel(const OpenPanelOptions& options) {
    openRequests.append(options);
    return openAnswers.isEmpty() ? PanelResult{} : openAnswers.dequeue();
}

PanelResult ScriptedDialogs::runSavePanel(const SavePanelOptions& options) {
    saveRequests.append(options);
    return saveAnswers.isEmpty() ? PanelResult{} : saveAnswers.dequeue();
}

bool ScriptedDialogs::openUrl(const QUrl& url) {
    openedUrls.append(url);
    return openUrlAnswer;
}
