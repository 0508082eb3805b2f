/*
 * Converts check boxes and combo boxes to plain numbers and texts and back. A combo index that
 * names no entry is kept in a dynamic property of the combo box itself: setComboIndex() writes it
 * and comboIndex() reads it while nothing is selected. The text functions leave that property
 * alone.
 */
#include "FormControls.h"

#include <QCheckBox>
#include <QComboBox>

namespace {

constexpr const char* kUnmatchedIndex = "scriboraUnmatchedIndex";

}  // namespace

namespace FormControls {

int checkBoxState(const QCheckBox* box) {
    switch (box->checkState()) {
        case Qt::Checked:
            return On;
        case Qt::PartiallyChecked:
            return Mixed;
        default:
            return Off;
    }
}

void setCheckBoxState(QCheckBox* box, int state) {
    // Tristate stays on after a later On or Off, so the user can still click through to mixed.
    if (state == Mixed) box->setTristate(true);
    box->setCheckState(state == On      ? Qt::Checked
                       : state == Mixed ? Qt::PartiallyChecked
                                        : Qt::Unchecked);
}

qint64 comboIndex(const QComboBox* combo) {
    // A selected entry wins over the stored number. With three entries, setting 7 reads back as 7;
    // once the user picks the second entry it reads 1.
    if (combo->currentIndex() >= 0) return combo->currentIndex();
    const QVariant unmatched = combo->property(kUnmatchedIndex);
    return unmatched.isValid() ? unmatched.toLongLong() : -1;
}

void setComboIndex(QComboBox* combo, qint64 index) {
    if (index >= 0 && index < combo->count()) {
        combo->setProperty(kUnmatchedIndex, QVariant());
        combo->setCurrentIndex(static_cast<int>(index));
        return;
    }
    // The placeholder first: clearing it while nothing is selected selects the first entry.
    if (index == -1) {
        combo->setProperty(kUnmatchedIndex, QVariant());
        combo->setPlaceholderText(QString());
    } else {
        combo->setProperty(kUnmatchedIndex, index);
        combo->setPlaceholderText(QString::number(index));
    }
    combo->setCurrentIndex(-1);
}

QString comboText(const QComboBox* combo) {
    return combo->currentText();
}

void setComboText(QComboBox* combo, const QString& text) {
    const int i = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // With no match i is -1, which clears the selection. The edit text is set afterwards because
    // changing the index rewrites it.
    combo->setCurrentIndex(i);
    if (i < 0 && combo->isEditable()) combo->setEditText(text);
}

void replaceComboEntries(QComboBox* combo, const QStringList& entries) {
    // Taken before clear(), which empties the shown text as well.
    const QString shown = combo->currentText();
    combo->clear();
    combo->addItems(entries);
    combo->setCurrentIndex(-1);
    if (combo->isEditable()) combo->setEditText(shown);
}

}  // namespace FormControls
