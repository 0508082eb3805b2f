#pragma once

#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;

// Form controls read and written the way records need them.
namespace FormControls {

// Check-box state as on 1, off 0, mixed -1.
enum CheckState : int { Mixed = -1, Off = 0, On = 1 };
int checkBoxState(const QCheckBox* box);
void setCheckBoxState(QCheckBox* box, int state);

// A fixed combo box's value: the selected index, -1 when nothing is selected. A value that
// names no entry is shown as its number with no entry selected, and reads back as that value
// until an entry is chosen, so a record passes through the form unchanged.
qint64 comboIndex(const QComboBox* combo);
void setComboIndex(QComboBox* combo, qint64 index);

// A combo box whose entries come from a list: its text. A text that matches no entry is shown
// as it is, with no entry selected (editable combo boxes only).
QString comboText(const QComboBox* combo);
void setComboText(QComboBox* combo, const QString& text);
// Replaces every entry; the selection goes, the text that the box shows stays.
void replaceComboEntries(QComboBox* combo, const QStringList& entries);

}  // namespace FormControls
