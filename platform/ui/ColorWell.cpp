#include "ColorWell.h"

#include "ColorPanel.h"

ColorWell::ColorWell(QWidget* parent) : QPushButton(parent) {
    setMinimumSize(44, 24);
    setColor(Qt::black);
    connect(this, &QPushButton::clicked, this, [this] {
        ColorPanel* panel = ColorPanel::shared();
        panel->setTarget(this, [this](const QColor& c) { setColor(c); });
        panel->showColor(m_color);
        panel->orderFront();
    });
}

void ColorWell::setColor(const QColor& color) {
    m_color = color.isValid() ? color : QColor(Qt::black);
    setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: 1px solid #888; }")
                      .arg(m_color.name()));
    Q_EMIT colorChanged(m_color);
}
