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

// What shows alerts and file panels. The application uses real Qt dialogs; tests install a
// scripted stand-in so that no modal dialog ever blocks them.
class DialogBackend {
public:
    virtual ~DialogBackend() = default;
    virtual void alert(const QString& message, const QString& information) = 0;
    // A question with two buttons: accept (named acceptText) and cancel; true when accepted.
    virtual bool confirm(const QString& message, const QString& information,
                         const QString& acceptText) = 0;
    virtual PanelResult runOpenPanel(const OpenPanelOptions& options) = 0;
    virtual PanelResult runSavePanel(const SavePanelOptions& options) = 0;
    // Hands a file or address to the desktop's own program for it (a PDF to the system's
    // viewer); false when none took it.
    virtual bool openUrl(const QUrl& url) = 0;
};

class Dialogs {
public:
    Dialogs() = delete;
    static void alert(const QString& message, const QString& information);
    static bool confirm(const QString& message, const QString& information,
                        const QString& acceptText);
    static PanelResult runOpenPanel(const OpenPanelOptions& options);
    static PanelResult runSavePanel(const SavePanelOptions& options);
    static bool openUrl(const QUrl& url);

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

    void alert(const QString& message, const QString& information) override;
    // Recorded in confirms; answered from confirmAnswers (an empty queue answers cancel).
    bool confirm(const QString& message, const QString& information,
                 const QString& acceptText) override;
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
