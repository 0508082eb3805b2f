#pragma once

#include <QColor>
#include <QString>
#include <memory>
#include <optional>

#include "TemplateParamItem.h"

// The two conversions between the generator form and a template record. They reach the
// controls only through FormAccess, so they run against a window or a plain table alike.
namespace TemplateForm {

struct FormField;

// The operations the form needs of its controls, by object name.
class FormAccess {
public:
    virtual ~FormAccess() = default;
    virtual QString text(const char* control) const = 0;
    virtual void setText(const char* control, const QString& text) = 0;
    // Fixed combo boxes: the selected index, -1 for none; an index without an entry is kept.
    virtual qint64 comboIndex(const char* control) const = 0;
    virtual void setComboIndex(const char* control, qint64 index) = 0;
    // List combo boxes: the text; one that matches no entry is shown as it is.
    virtual QString comboText(const char* control) const = 0;
    virtual void setComboText(const char* control, const QString& text) = 0;
    // On 1, off 0, mixed -1.
    virtual int checkState(const char* control) const = 0;
    virtual void setCheckState(const char* control, int state) = 0;
    virtual QColor color(const char* control) const = 0;
    virtual void setColor(const char* control, const QColor& color) = 0;
    virtual void setLabel(const char* label, const QString& text) = 0;
};

// A new record from the plain constructor, filled from the controls in table order. Entries
// that do not parse leave their field at 0.
std::shared_ptr<TemplateParamItem> readForm(const FormAccess& form);

// Writes every field into its control in table order, then refreshes the centimetre labels.
// Lists longer than the six reference-line fields fill the six and drop the rest.
void writeForm(FormAccess& form, const TemplateParamItem& item);

// The label of a px field and the text it shows for the field's current text; nothing for
// any other control.
struct LabelUpdate {
    const char* label;
    QString text;
};
std::optional<LabelUpdate> labelUpdate(const FormAccess& form, QStringView control);

// Why the text of a number or integer field will be taken as 0 (or, for a reference line,
// left out); empty when it is read as typed, or when the field is empty.
QString refusalNote(const FormField& field, QStringView text);

}  // namespace TemplateForm
