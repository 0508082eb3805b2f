/*
 * Adds a Chinese fallback family behind the application font's own family.
 */
#include "UiFont.h"

#include <QApplication>
#include <QFont>

void useSansSerifChinese() {
    QFont font = QApplication::font();
    font.setFamilies({font.family(), QStringLiteral("Noto Sans CJK SC")});
    QApplication::setFont(font);
}
