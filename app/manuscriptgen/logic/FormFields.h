#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <span>

// The generator form as one table: which control holds which record field, how it converts,
// and which centimetre label goes with it. Both conversions and the label refresh walk it in
// its order, so the order lives here alone.
namespace TemplateForm {

enum class Kind {
    TextField,   // QLineEdit
    FixedCombo,  // not editable, entries added at window load
    ListCombo,   // editable, entries from a service list
    CheckBox,
    ColorWell,
};

enum class Rule {
    Verbatim,       // the text as it is
    ComboIndex,     // index of the selected entry, -1 for none
    ComboText,      // the combo box's text
    Number,         // the number rule, 32-bit float
    Integer,        // the integer rule, 64-bit
    CheckState,     // true only when on
    HexColor,       // the well's colour as "#RRGGBB"
    ReferenceLine,  // one of the six fields of HorReflineList
};

struct FormField {
    const char* control;  // object name in the window layout
    const char* key;      // record field, also the service's key
    Kind kind;
    Rule rule;
    const char* label;  // the centimetre label beside a px field, or nullptr
};

// In the order of both conversions.
std::span<const FormField> formFields();
// The rows with a centimetre label, in the order in which labels are refreshed.
QList<const FormField*> labelledFields();
// The row of a control, or nullptr.
const FormField* fieldForControl(QStringView control);

// The number of reference-line fields.
constexpr int kReferenceLineFields = 6;

// Entries of a fixed combo box in index order; empty for any other control.
QStringList fixedComboEntries(QStringView control);

}  // namespace TemplateForm
