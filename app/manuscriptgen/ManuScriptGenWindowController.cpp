#include "ManuScriptGenWindowController.h"

#include "WebView.h"

ManuScriptGenWindowController::ManuScriptGenWindowController()
    : WindowController(QStringLiteral("ManuScriptGenWindowController")) {}

void ManuScriptGenWindowController::windowDidLoad() {
    WindowController::windowDidLoad();
    if (QWidget* w = window()) w->setWindowTitle(QStringLiteral("手写底板生成器"));
}
