#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <functional>

class QColorDialog;

// The one shared, non-modal colour panel. It keeps its last target and action: every colour
// chosen goes to whoever aimed it last, until someone else does.
class ColorPanel : public QObject {
    Q_OBJECT
public:
    static ColorPanel* shared();

    enum Mode { GrayMode = 0, RGBMode = 1 };
    void setMode(int mode) { m_mode = mode; }
    int mode() const { return m_mode; }

    // The action runs with each colour change while target lives.
    void setTarget(QObject* target, std::function<void(const QColor&)> action);
    QObject* target() const { return m_target; }
    void orderFront();
    bool isVisible() const;

    QColor color() const { return m_color; }
    // As if the user picked a colour in the panel: the target hears of it.
    void setColor(const QColor& color);
    // Shows color in the panel without telling anyone.
    void showColor(const QColor& color);

    QColorDialog* dialog();
    // Closes and frees the panel's window; the next use makes a new one. For a process that
    // ends without the application's event loop (tests), where aboutToQuit never comes.
    void releaseDialog();

private:
    ColorPanel() = default;
    void chosen(const QColor& color);

    QPointer<QColorDialog> m_dialog;
    QPointer<QObject> m_target;
    std::function<void(const QColor&)> m_action;
    QColor m_color{Qt::black};
    int m_mode = RGBMode;
    bool m_settingQuietly = false;
};
