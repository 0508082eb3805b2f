#pragma once

#include <QColor>
#include <QPushButton>

// A colour swatch. Clicking it opens the shared colour panel aimed at this well.
class ColorWell : public QPushButton {
    Q_OBJECT
public:
    explicit ColorWell(QWidget* parent = nullptr);
    QColor color() const { return m_color; }
    // Sets the colour quietly: code filling a form is no change of the user's.
    void setColor(const QColor& color);
    // Takes a colour the user chose, and says so.
    void pickColor(const QColor& color);

Q_SIGNALS:
    // Only for colours the user chose, never for setColor.
    void colorPicked(const QColor& color);

private:
    QColor m_color{Qt::black};
};
