#pragma once

class QWidget;

class WindowManager {
public:
    WindowManager() = delete;
    // Shows only the title-bar buttons asked for.
    static void setWindowStandardButtonVisible(QWidget* window, bool minButtonVisible,
                                               bool zoomButtonVisible, bool closeButtonVisible);
    // The house style: a calm light window with the studio's fonts.
    static void setWindowStyle1(QWidget* window);
    // Sizes the window to the given percentages of its screen's free area; centres it on the
    // axes marked true and places it by the offsets (from the right and top edges) on the others.
    static void setWindowFrameOffsetScreen(QWidget* window, double widthPercent,
                                           double heightPercent, double offsetRight,
                                           double offsetTop, bool centerHor, bool centerVert);
};
