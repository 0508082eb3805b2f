#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "TemplateFormConversion.h"

class QLineEdit;

// The generator form's controls, found through the field table, and the form operations on
// them.
class ControlForm : public TemplateForm::FormAccess {
public:
    enum class ControlClass { LineEdit, ComboBox, CheckBox, ColorWell, Label };
    // Finds a control of the loaded window; nullptr when it is missing (the finder reports it).
    using Finder = std::function<QWidget*(const char* name, ControlClass cls)>;

    // Every control and label of the field table, in table order.
    void bind(const Finder& find);

    template <class T>
    T* control(QStringView name) const {
        return qobject_cast<T*>(m_controls.value(name.toString()).data());
    }
    // Fields that a number or integer rule reads, and the px fields in label order.
    QList<QLineEdit*> numberFields() const;
    QList<QLineEdit*> pxFields() const;

    QString text(const char* control) const override;
    void setText(const char* control, const QString& text) override;
    qint64 comboIndex(const char* control) const override;
    void setComboIndex(const char* control, qint64 index) override;
    QString comboText(const char* control) const override;
    void setComboText(const char* control, const QString& text) override;
    int checkState(const char* control) const override;
    void setCheckState(const char* control, int state) override;
    QColor color(const char* control) const override;
    void setColor(const char* control, const QColor& color) override;
    void setLabel(const char* label, const QString& text) override;

private:
    template <class T>
    T* get(const char* name) const {
        return static_cast<T*>(m_controls.value(QLatin1String(name)).data());
    }

    QHash<QString, QPointer<QWidget>> m_controls;
};
