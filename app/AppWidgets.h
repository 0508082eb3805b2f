#pragma once

// Makes the application's own widget classes (the template page view, the character-table
// view) known to the layout loader. Called once at start-up, before any window loads.
void registerAppWidgets();
