#pragma once

#include <QColor>
#include <QPushButton>

// A colour swatch. Clicking it opens the shared colour panel aimed at this well.
class ColorWell : public QPushButton {
    Q_OBJECT
public:
    explicit ColorWell(QWidget* parent = nullptr);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

Q_SIGNALS:
    void colorChanged(const QColor& color);

private:
    QColor m_color{Qt::black};
};
