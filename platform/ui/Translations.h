#pragma once

// Qt's own Chinese texts for the standard dialogs, buttons and context menus ("确定", "取消",
// "打开", "保存"), so they match the app's texts that name them. Call once the application
// object exists. False when the translation file is not installed: Qt then speaks English.
bool installChineseTranslations();
