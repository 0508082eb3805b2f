#pragma once

#include <QList>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

// Answers of the modal panels: 1 is OK; every other answer counts as cancel.
enum ModalResponse : int { ModalResponseCancel = 0, ModalResponseOK = 1 };

struct OpenPanelOptions {
    bool allowsMultipleSelection = false;
    QStringList allowedFileTypes;       // extensions without the dot, e.g. {"txt"}
    bool canChooseDirectories = false;  // folders are chosen, not files (the types do not apply)
};

struct SavePanelOptions {
    QStringList allowedFileTypes;
    bool allowsOtherFileTypes = false;
    QString nameFieldStringValue;  // pre-filled name (may be a whole path)
    bool extensionHidden = false;
};

struct PanelResult {
    int response = ModalResponseCancel;
    QString path;         // the chosen file; empty when there is none
    QStringList paths{};  // every chosen file, with allowsMultipleSelection; else path alone
};

// What a message box shows. Every box has a short title of its own: a long message in the
// title bar is cut to "…".
enum class AlertIcon { Information, Warning, Question, About };
struct AlertBox {
    QString title;
    QString message;      // the headline
    QString information;  // the details under it
    AlertIcon icon = AlertIcon::Warning;
};

// What shows alerts and file panels. The application uses real Qt dialogs; tests install a
// scripted stand-in so that no modal dialog ever blocks them.
class DialogBackend {
public:
    virtual ~DialogBackend() = default;
    virtual void alert(const AlertBox& box) = 0;
    // A question with two buttons: accept (named acceptText) and cancel; true when accepted.
    virtual bool confirm(const AlertBox& box, const QString& acceptText) = 0;
    virtual PanelResult runOpenPanel(const OpenPanelOptions& options) = 0;
    virtual PanelResult runSavePanel(const SavePanelOptions& options) = 0;
    // Hands a file or address to the desktop's own program for it (a PDF to the system's
    // viewer); false when none took it.
    virtual bool openUrl(const QUrl& url) = 0;
};

class Dialogs {
public:
    Dialogs() = delete;
    static inline const QString applicationName = QStringLiteral("Scribora");

    // A notice or a failure, told apart by its headline (see alertBox).
    static void alert(const QString& message, const QString& information);
    // The application's about box: an information box under title, never a warning.
    static void about(const QString& title, const QString& text);
    static bool confirm(const QString& message, const QString& information,
                        const QString& acceptText);
    static PanelResult runOpenPanel(const OpenPanelOptions& options);
    static PanelResult runSavePanel(const SavePanelOptions& options);
    static bool openUrl(const QUrl& url);

    // The box an alert shows. A short headline that names an action ("保存失败", "上传完成")
    // is the title too; a long one, or a bare "提示" / "错误", leaves the application's name.
    // Headlines of notices ("提示", "…完成", "…成功") get the information icon, the others the
    // warning icon.
    static AlertBox alertBox(const QString& message, const QString& information);
    static QString titleFor(const QString& message);
    // Name filters of a file panel, named for what the types are: "PDF 文件 (*.pdf)",
    // "图片 (*.png *.jpg)"; types of several kinds get one filter for all of them first.
    static QStringList nameFilters(const QStringList& types);

    // Not owned. nullptr restores the Qt dialogs.
    static void setBackend(DialogBackend* backend);
    static DialogBackend* backend();
};

// The test stand-in: records every alert and panel, and answers panels from queues
// (an empty queue answers cancel). Nothing is handed to the desktop: openUrl records the
// address and answers openUrlAnswer.
class ScriptedDialogs : public QObject, public DialogBackend {
    Q_OBJECT
public:
    struct Alert {
        QString message;
        QString information;
        QString title{};
        AlertIcon icon = AlertIcon::Warning;
    };

    ScriptedDialogs();            // installs itself
    ~ScriptedDialogs() override;  // restores the Qt dialogs

    void setNextOpenFile(const QString& path) { openAnswers.enqueue({ModalResponseOK, path}); }
    void setNextOpenFiles(const QStringList& paths) {
        openAnswers.enqueue({ModalResponseOK, paths.value(0), paths});
    }
    void setNextOpenCancel() { openAnswers.enqueue({ModalResponseCancel, {}}); }
    void setNextSaveFile(const QString& path) { saveAnswers.enqueue({ModalResponseOK, path}); }
    void setNextSaveCancel() { saveAnswers.enqueue({ModalResponseCancel, {}}); }

    void alert(const AlertBox& box) override;
    // Recorded in confirms; answered from confirmAnswers (an empty queue answers cancel).
    bool confirm(const AlertBox& box, const QString& acceptText) override;
    PanelResult runOpenPanel(const OpenPanelOptions& options) override;
    PanelResult runSavePanel(const SavePanelOptions& options) override;
    bool openUrl(const QUrl& url) override;

    QList<Alert> alerts;
    QList<Alert> confirms;
    QQueue<bool> confirmAnswers;
    QList<OpenPanelOptions> openRequests;
    QList<SavePanelOptions> saveRequests;
    QQueue<PanelResult> openAnswers;
    QQueue<PanelResult> saveAnswers;
    QList<QUrl> openedUrls;
    bool openUrlAnswer = true;
    // Runs while an alert is "up", as a user could act behind a modal alert.
    std::function<void(const Alert&)> onAlert;

Q_SIGNALS:
    void alerted(const QString& message, const QString& information);
};
