#include "CharacterTableView.h"

#include <QMimeData>
#include <QTextCursor>
#include <QTextDocumentFragment>

#include "WindowController.h"

CharacterTableView::CharacterTableView(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
    QFont font = this->font();
    // Extension B and later are covered by HanaMin where it is installed.
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("HanaMinA"),
                      QStringLiteral("HanaMinB")});
    setFont(font);
}

void CharacterTableView::setCharacters(const QString& characters) {
    m_characters = characters;
    QString rows;
    rows.reserve(characters.size() + characters.size() / kCharactersPerRow + 1);
    int inRow = 0;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const QChar unit = characters.at(i);
        // A surrogate pair is one character: never break between its halves.
        if (!unit.isLowSurrogate()) {
            if (inRow == kCharactersPerRow) {
                rows.append(QLatin1Char('\n'));
                inRow = 0;
            }
            ++inRow;
        }
        rows.append(unit);
    }
    setPlainText(rows);
}

QMimeData* CharacterTableView::createMimeDataFromSelection() const {
    // The shown characters hold no line breaks of their own, so every break in a selection is
    // a row break.
    QString text = textCursor().selection().toPlainText();
    text.remove(QLatin1Char('\n'));
    text.remove(QChar::ParagraphSeparator);
    auto* data = new QMimeData();
    data->setText(text);
    return data;
}

void CharacterTableView::registerForLayouts() {
    WindowController::registerWidgetClass(
        QStringLiteral("CharacterTableView"),
        [](QWidget* parent) { return new CharacterTableView(parent); });
}
