/*
 * Passes the colours chosen in one shared QColorDialog, made on first use, to the target set last.
 * The dialog's signal and setColor both end in chosen, which stores the colour and runs the action
 * if the target still lives. m_settingQuietly holds back the signal that the panel's own
 * setCurrentColor calls cause.
 */
#include "ColorPanel.h"

#include <QApplication>
#include <QColorDialog>

ColorPanel* ColorPanel::shared() {
    static ColorPanel* instance = [] {
        auto* panel = new ColorPanel();
        panel->setParent(qApp);
        return panel;
    }();
    return instance;
}

QColorDialog* ColorPanel::dialog() {
    if (!m_dialog) {
        m_dialog = new QColorDialog();
        m_dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        m_dialog->setOption(QColorDialog::NoButtons, true);
        m_dialog->setWindowTitle(QStringLiteral("颜色"));
        connect(m_dialog, &QColorDialog::currentColorChanged, this, [this](const QColor& c) {
            if (!m_settingQuietly) chosen(c);
        });
        // The dialog has no parent to free it, so it goes when the application quits.
        connect(qApp, &QCoreApplication::aboutToQuit, m_dialog, &QObject::deleteLater);
    }
    return m_dialog;
}

void ColorPanel::releaseDialog() {
    // The QPointer turns null by itself, which lets dialog() build a new one.
    delete m_dialog;
}

void ColorPanel::setTarget(QObject* target, std::function<void(const QColor&)> action) {
    m_target = target;
    m_action = std::move(action);
}

void ColorPanel::orderFront() {
    QColorDialog* d = dialog();
    m_settingQuietly = true;
    d->setCurrentColor(m_color);
    m_settingQuietly = false;
    d->show();
    d->raise();
}

bool ColorPanel::isVisible() const {
    return m_dialog && m_dialog->isVisible();
}

void ColorPanel::setColor(const QColor& color) {
    // Quiet first, so the target hears of the colour once, from chosen.
    showColor(color);
    chosen(color);
}

void ColorPanel::showColor(const QColor& color) {
    m_color = color;
    if (m_dialog) {
        m_settingQuietly = true;
        m_dialog->setCurrentColor(color);
        m_settingQuietly = false;
    }
}

void ColorPanel::chosen(const QColor& color) {
    m_color = color;
    if (m_target && m_action) m_action(color);
}
