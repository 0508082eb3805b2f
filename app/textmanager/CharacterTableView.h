#pragma once

#include <QList>
#include <QPlainTextEdit>
#include <QString>

// A read-only view of a character table. It shows the characters in rows, because a text
// layout of one paragraph of 100,000 CJK characters takes seconds to shape, while rows are laid
// out only as they scroll into view. The row breaks are display only: characters() and copying
// give exactly the characters that were set.
//
// Characters that no installed font can draw are marked (a red ground) and counted, instead of
// passing for tofu among the rest; the character under the mouse is reported by its code point
// and block.
class CharacterTableView : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kCharactersPerRow = 40;

    explicit CharacterTableView(QWidget* parent = nullptr);

    void setCharacters(const QString& characters);
    QString characters() const { return m_characters; }

    // Characters of the table that no installed font covers (repeats counted).
    qsizetype uncoveredCount() const { return m_uncovered; }
    // "U+20000 CJK 扩展 B" for the character at a point of the viewport; empty off the text.
    QString describeCharacterAt(const QPoint& viewportPos) const;

    void setPointSize(int points);

    // Lets window layouts name the class "CharacterTableView".
    static void registerForLayouts();

Q_SIGNALS:
    // The character under the mouse, described; empty when the mouse leaves the characters.
    void characterHovered(const QString& description);

protected:
    QMimeData* createMimeDataFromSelection() const override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // The index in m_characters of a document position.
    qsizetype indexOf(int position) const;
    void markUncovered();

    QString m_characters;
    QList<qsizetype> m_rowStarts;  // where each shown row begins in m_characters
    qsizetype m_uncovered = 0;
};
