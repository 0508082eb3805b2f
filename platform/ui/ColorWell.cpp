/*
 * Shows a colour as a button's background and, on a click, aims the shared panel at itself, so
 * that colours chosen there come back through pickColor.
 */
#include "ColorWell.h"

#include "ColorPanel.h"

ColorWell::ColorWell(QWidget* parent) : QPushButton(parent) {
    setMinimumSize(44, 24);
    setColor(Qt::black);
    connect(this, &QPushButton::clicked, this, [this] {
        ColorPanel* panel = ColorPanel::shared();
        panel->setTarget(this, [this](const QColor& c) { pickColor(c); });
        panel->showColor(m_color);
        panel->orderFront();
    });
}

void ColorWell::setColor(const QColor& color) {
    m_color = color.isValid() ? color : QColor(Qt::black);
    setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: 1px solid #888; }")
                      .arg(m_color.name()));
    setToolTip(m_color.name().toUpper());
}

void ColorWell::pickColor(const QColor& color) {
    setColor(color);
    // Sends m_color rather than the argument: setColor has turned an invalid colour into black.
    Q_EMIT colorPicked(m_color);
}
