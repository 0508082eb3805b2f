#pragma once

class QMainWindow;

// Loads the main interface (layout "MainMenu"): the main window whose menu bar holds the tool
// entries, plus Quit. Closing the main window quits the application.
QMainWindow* loadMainInterface();
