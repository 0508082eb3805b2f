#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>
#include <QWidget>
#include <optional>

#include "CharacterTableView.h"
#include "WindowController.h"

// The character-table tools window: three single-file tools (characters to code table, code
// table to characters, repeats removed) and the comparison of two character tables.
class TextManagerWindowController : public WindowController {
    Q_OBJECT
public:
    TextManagerWindowController();

    // Comparison results, as code texts; absent until a comparison fills them.
    std::optional<QStringList> unicodes1;
    std::optional<QStringList> unicodes2;
    std::optional<QStringList> unicodesOnly1;
    std::optional<QStringList> unicodesOnly2;
    std::optional<QStringList> unicodesBoth1And2;
    std::optional<QStringList> unicodesEither1Or2;

    // Controls of the window; the layout owns them.
    QPointer<QPushButton> btnCharacter2Unicode;
    QPointer<QPushButton> btnUnicode2Character;
    QPointer<QPushButton> btnFontTableRemoveRepeater;
    QPointer<QPushButton> btnOpenFile1;
    QPointer<QPushButton> btnOpenFile2;
    QPointer<QPushButton> btnCompare;
    QPointer<QPushButton> btnSave;
    QPointer<QLineEdit> txtFileName1;
    QPointer<QLineEdit> txtFileName2;
    QPointer<QWidget> tabUnicodes1;
    QPointer<QWidget> tabUnicodes2;
    QPointer<QWidget> tabUnicodesOnly1;
    QPointer<QWidget> tabUnicodesOnly2;
    QPointer<QWidget> tabUnicodesBoth1And2;
    QPointer<QWidget> tabUnicodesEither1Or2;
    QPointer<CharacterTableView> txtUnicodes1;
    QPointer<CharacterTableView> txtUnicodes2;
    QPointer<CharacterTableView> txtUnicodesOnly1;
    QPointer<CharacterTableView> txtUnicodesOnly2;
    QPointer<CharacterTableView> txtUnicodesBoth1And2;
    QPointer<CharacterTableView> txtUnicodesEither1Or2;
    // The status line (the character under the mouse, marks of the shown tab) and the size of
    // the characters in every view.
    QPointer<QLabel> lblStatus;
    QPointer<QSpinBox> spnFontSize;

    void btnCharacter2UnicodeClick(QObject* sender);
    void btnUnicode2CharacterClick(QObject* sender);
    void btnFontTableRemoveRepeaterClick(QObject* sender);
    void btnOpenFileClick(QObject* sender);
    void btnCompareClick(QObject* sender);
    void btnSaveClick(QObject* sender);

    // The label of a tab page (its tab's text).
    static QString tabLabel(const QWidget* tabPage);

protected:
    void windowDidLoad() override;

private:
    // Each result tab page with its view, in tab order.
    QList<std::pair<QWidget*, CharacterTableView*>> resultPages() const;
    // Back to a window without results: lists absent, tabs as laid out, views empty.
    void clearResults();
    // What the status line says when no character is under the mouse.
    void showTabSummary();

    QStringList m_initialTabLabels;
    // The files the shown results came from; saving names its files after them.
    QString m_comparedPath1;
    QString m_comparedPath2;
};
