/*
 * Makes Chinese the default locale, then loads Qt's own translation for it and installs that in
 * the application.
 */
#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool installChineseTranslations() {
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    // Stays in force even when the translation file is missing.
    QLocale::setDefault(chinese);
    // installTranslator() takes no ownership, so the application object is the parent.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        qWarning(
            "Qt's Chinese translation (qtbase_zh_CN.qm) is not installed; "
            "standard dialogs will show English");
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}
