/*
 * Maps the control names of the field table to live widgets and offers typed reads and writes on
 * them. bind has to run first, and the names passed later must have been found, because the
 * accessors use the looked-up widget directly. The kind in the table decides which class the
 * finder is asked for, and the static casts in get rely on that class.
 */
#include "ControlForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "ColorWell.h"
#include "FormControls.h"
#include "FormFields.h"

using TemplateForm::FormField;
using TemplateForm::Kind;
using TemplateForm::Rule;

namespace {

ControlForm::ControlClass classOf(Kind kind) {
    switch (kind) {
        case Kind::TextField:
            return ControlForm::ControlClass::LineEdit;
        case Kind::FixedCombo:
        case Kind::ListCombo:
            return ControlForm::ControlClass::ComboBox;
        case Kind::CheckBox:
            return ControlForm::ControlClass::CheckBox;
        case Kind::ColorWell:
            return ControlForm::ControlClass::ColorWell;
    }
    // Reached only by a value outside the enumeration. With no default case above, compilers can
    // warn when a new Kind is not handled.
    return ControlForm::ControlClass::LineEdit;
}

}  // namespace

void ControlForm::bind(const Finder& find) {
    // Binding again starts from nothing, so no entry of an earlier binding stays behind.
    m_controls.clear();
    for (const FormField& f : TemplateForm::formFields()) {
        // A control that was not found is stored as null, so the caller has to check for faults
        // before it uses the form.
        m_controls.insert(QLatin1String(f.control), find(f.control, classOf(f.kind)));
        if (f.label) m_controls.insert(QLatin1String(f.label), find(f.label, ControlClass::Label));
    }
}

QList<QLineEdit*> ControlForm::numberFields() const {
    QList<QLineEdit*> out;
    for (const FormField& f : TemplateForm::formFields())
        if (f.rule == Rule::Number || f.rule == Rule::Integer || f.rule == Rule::ReferenceLine)
            out.append(get<QLineEdit>(f.control));
    return out;
}

QList<QLineEdit*> ControlForm::pxFields() const {
    QList<QLineEdit*> out;
    for (const FormField* f : TemplateForm::labelledFields())
        out.append(get<QLineEdit>(f->control));
    return out;
}

QString ControlForm::text(const char* control) const {
    return get<QLineEdit>(control)->text();
}

void ControlForm::setText(const char* control, const QString& text) {
    QLineEdit* edit = get<QLineEdit>(control);
    edit->setText(text);
    edit->setCursorPosition(0);  // show a long text from its start
}

qint64 ControlForm::comboIndex(const char* control) const {
    return FormControls::comboIndex(get<QComboBox>(control));
}

void ControlForm::setComboIndex(const char* control, qint64 index) {
    FormControls::setComboIndex(get<QComboBox>(control), index);
}

QString ControlForm::comboText(const char* control) const {
    return FormControls::comboText(get<QComboBox>(control));
}

void ControlForm::setComboText(const char* control, const QString& text) {
    auto* combo = get<QComboBox>(control);
    FormControls::setComboText(combo, text);
    // Only an editable combo box has a line edit.
    if (combo->lineEdit()) combo->lineEdit()->setCursorPosition(0);
}

int ControlForm::checkState(const char* control) const {
    return FormControls::checkBoxState(get<QCheckBox>(control));
}

void ControlForm::setCheckState(const char* control, int state) {
    FormControls::setCheckBoxState(get<QCheckBox>(control), state);
}

QColor ControlForm::color(const char* control) const {
    return get<ColorWell>(control)->color();
}

void ControlForm::setColor(const char* control, const QColor& color) {
    get<ColorWell>(control)->setColor(color);
}

void ControlForm::setLabel(const char* label, const QString& text) {
    get<QLabel>(label)->setText(text);
}
