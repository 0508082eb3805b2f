#include "CharacterTableView.h"

#include <QFontDatabase>
#include <QMimeData>
#include <QMouseEvent>
#include <QRawFont>
#include <QTextBlock>
#include <QTextCursor>
#include <vector>

#include "UnicodeBlocks.h"
#include "WindowController.h"

namespace {

const QStringList kPreferredFamilies = {QStringLiteral("Noto Sans CJK SC"),
                                        QStringLiteral("HanaMinA"), QStringLiteral("HanaMinB"),
                                        QStringLiteral("BabelStone Han")};

// Whether any installed font has a glyph for a code point, asked once per code point for the
// life of the process. The fonts that cover most Chinese text are asked first.
class FontCoverage {
public:
    static FontCoverage& instance() {
        static FontCoverage coverage;
        return coverage;
    }
    bool covers(char32_t c) {
        if (c > 0x10FFFF) return false;
        if (m_known[c]) return m_covered[c];
        bool found = false;
        for (const QRawFont& font : m_fonts)
            if (font.supportsCharacter(uint(c))) {
                found = true;
                break;
            }
        m_known[c] = true;
        m_covered[c] = found;
        return found;
    }

private:
    FontCoverage() : m_known(0x110000), m_covered(0x110000) {
        QStringList families = kPreferredFamilies;
        for (const QString& family : QFontDatabase::families())
            if (!families.contains(family)) families << family;
        for (const QString& family : std::as_const(families)) {
            if (!QFontDatabase::hasFamily(family)) continue;
            QRawFont font = QRawFont::fromFont(QFont(family));
            if (font.isValid()) m_fonts << font;
        }
    }
    QList<QRawFont> m_fonts;
    std::vector<bool> m_known;
    std::vector<bool> m_covered;
};

// No font draws these: they are not characters to look at.
bool isControlOrSpace(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || QChar::isSpace(c);
}

}  // namespace

CharacterTableView::CharacterTableView(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
    QFont font = this->font();
    // Extension B and later are covered by HanaMin and BabelStone Han where they are installed.
    font.setFamilies(kPreferredFamilies);
    setFont(font);
    viewport()->setMouseTracking(true);
}

void CharacterTableView::setPointSize(int points) {
    QFont font = this->font();
    font.setPointSize(points);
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
    markUncovered();
}

void CharacterTableView::markUncovered() {
    // A mark per character costs layout time: past this many, they are counted, not marked.
    constexpr int kMostMarks = 5000;
    FontCoverage& coverage = FontCoverage::instance();
    QList<QTextEdit::ExtraSelection> marks;
    QTextCharFormat format;
    format.setBackground(QColor(255, 180, 180));
    format.setToolTip(QStringLiteral("已安装的字体都没有这个字"));
    m_uncovered = 0;
    int row = 0;
    for (qsizetype i = 0; i < m_characters.size(); ++i) {
        while (row + 1 < m_rowStarts.size() && m_rowStarts.at(row + 1) <= i) ++row;
        char32_t c = m_characters.at(i).unicode();
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < m_characters.size() &&
                          m_characters.at(i + 1).isLowSurrogate();
        if (pair) c = QChar::surrogateToUcs4(char16_t(c), m_characters.at(i + 1).unicode());
        if (!isControlOrSpace(c) && !coverage.covers(c)) {
            ++m_uncovered;
            if (marks.size() < kMostMarks) {
                QTextCursor cursor(document());
                // Each row break before this row is one position in the document.
                cursor.setPosition(int(i + row));
                cursor.setPosition(int(i + row + (pair ? 2 : 1)), QTextCursor::KeepAnchor);
                marks.append({cursor, format});
            }
        }
        if (pair) ++i;
    }
    setExtraSelections(marks);
}

qsizetype CharacterTableView::indexOf(int position) const {
    const QTextBlock block = document()->findBlock(position);
    const int row = block.blockNumber();
    if (row < 0 || row >= m_rowStarts.size()) return m_characters.size();
    return qMin(m_rowStarts.at(row) + (position - block.position()), m_characters.size());
}

QString CharacterTableView::describeCharacterAt(const QPoint& viewportPos) const {
    QTextCursor cursor = cursorForPosition(viewportPos);
    // The cursor lands between characters: the one under the point is the one after the
    // cursor, unless the point lies left of it.
    if (cursorRect(cursor).center().x() > viewportPos.x() && !cursor.atBlockStart())
        cursor.movePosition(QTextCursor::PreviousCharacter);
    if (cursor.atBlockEnd()) return {};
    const QRect caret = cursorRect(cursor);
    if (viewportPos.y() < caret.top() || viewportPos.y() > caret.bottom()) return {};
    const qsizetype i = indexOf(cursor.position());
    if (i >= m_characters.size()) return {};
    char32_t c = m_characters.at(i).unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < m_characters.size() &&
        m_characters.at(i + 1).isLowSurrogate())
        c = QChar::surrogateToUcs4(char16_t(c), m_characters.at(i + 1).unicode());
    return describeCodePoint(c);
}

void CharacterTableView::mouseMoveEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseMoveEvent(event);
    Q_EMIT characterHovered(describeCharacterAt(event->position().toPoint()));
}

void CharacterTableView::leaveEvent(QEvent* event) {
    QPlainTextEdit::leaveEvent(event);
    Q_EMIT characterHovered(QString());
}

QMimeData* CharacterTableView::createMimeDataFromSelection() const {
    // The copy is cut from the characters themselves, not from the shown text: the document
    // turns some characters into others (a no-break space into a space, U+FDD0 into a frame
    // mark), and the row breaks are not characters of the table.
    const QTextCursor cursor = textCursor();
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
