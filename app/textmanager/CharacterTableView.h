#pragma once

#include <QList>
#include <QPlainTextEdit>
#include <QString>

// A read-only view of a character table. It shows the characters in rows, because a text
// layout of one paragraph of 100,000 CJK characters takes seconds to shape, while rows are laid
// out only as they scroll into view. The row breaks are display only: characters() and copying
// give exactly the characters that were set.
class CharacterTableView : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kCharactersPerRow = 40;

    explicit CharacterTableView(QWidget* parent = nullptr);

    void setCharacters(const QString& characters);
    QString characters() const { return m_characters; }

    // Lets window layouts name the class "CharacterTableView".
    static void registerForLayouts();

protected:
    QMimeData* createMimeDataFromSelection() const override;

private:
    QString m_characters;
    QList<qsizetype> m_rowStarts;  // where each shown row begins in m_characters
};
