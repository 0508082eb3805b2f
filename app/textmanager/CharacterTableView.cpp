#include "CharacterTableView.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>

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
    m_rowStarts = {0};
    QString rows;
    rows.reserve(characters.size() + characters.size() / kCharactersPerRow + 1);
    int inRow = 0;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const QChar unit = characters.at(i);
        // A surrogate pair is one character: never break between its halves.
        if (!unit.isLowSurrogate()) {
            if (inRow == kCharactersPerRow) {
                rows.append(QLatin1Char('\n'));
                m_rowStarts.append(i);
                inRow = 0;
            }
            ++inRow;
        }
        rows.append(unit);
    }
    setPlainText(rows);
}

QMimeData* CharacterTableView::createMimeDataFromSelection() const {
    // The copy is cut from the characters themselves, not from the shown text: the document
    // turns some characters into others (a no-break space into a space, U+FDD0 into a frame
    // mark), and the row breaks are not characters of the table.
    const QTextCursor cursor = textCursor();
    const auto indexOf = [this](int position) -> qsizetype {
        const QTextBlock block = document()->findBlock(position);
        const int row = block.blockNumber();
        if (row < 0 || row >= m_rowStarts.size()) return m_characters.size();
        return qMin(m_rowStarts.at(row) + (position - block.position()), m_characters.size());
    };
    const qsizetype from = indexOf(cursor.selectionStart());
    const qsizetype to = indexOf(cursor.selectionEnd());
    auto* data = new QMimeData();
    data->setText(m_characters.mid(from, to - from));
    return data;
}

void CharacterTableView::registerForLayouts() {
    WindowController::registerWidgetClass(
        QStringLiteral("CharacterTableView"),
        [](QWidget* parent) { return new CharacterTableView(parent); });
}
