#pragma once

#include "layout/PageLayout.h"
#include "protocol/TemplateParams.h"

#include <QByteArray>
#include <QList>
#include <QString>

// What a page needs besides the parameters and the layout.
struct PageContext {
    QString fontFamily;  // the hint font's family name; empty means a generic family
    QString title;
    QString uid;
};

// The character of cell n: the table's characters in order, each WriteCount times.
inline char32_t cellCharacter(const QList<char32_t>& characters, qint64 writeCount, qint64 cell) {
    return characters.at(cell / writeCount);
}

// One printable page as a standalone SVG document, sized in pt so that it prints at exactly
// the paper size (1 px of the form = 1 pt = 1/72 in).
QByteArray renderPageSvg(const TemplateParams& params, const PageLayout& layout,
                         const QList<char32_t>& characters, int page, const PageContext& context);

// The CSS font-family list for a hint font, ending in a generic family.
QByteArray fontFamilyList(const QString& family);
