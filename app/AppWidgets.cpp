/*
 * Registers both custom widget classes so that layouts can create them.
 */
#include "AppWidgets.h"

#include "CharacterTableView.h"
#include "WebView.h"

void registerAppWidgets() {
    WebView::registerForLayouts();
    CharacterTableView::registerForLayouts();
}
