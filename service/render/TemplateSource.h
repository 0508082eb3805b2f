#pragma once

#include "layout/PageLayout.h"
#include "protocol/TemplateParams.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>

// What a template's pages and layout.json are made from: its stored record and the table text
// it was made from. The same record and text give the same bytes, whenever and wherever they
// are rendered, so pages are made when asked for rather than stored. Plain values: any thread
// may build and render one.
struct TemplateSource {
    TemplateParams params;
    PageLayout layout;
    QList<char32_t> characters;
};

Result<TemplateSource> templateSource(const QJsonObject& record, const QString& tableText);

// Page (0-based) as SVG.
QByteArray renderTemplatePage(const TemplateSource& source, int page);
QByteArray renderTemplateLayout(const TemplateSource& source);

// Page (0-based) of the template made from record and tableText, or its layout.json for page -1;
// empty when the template no longer renders or has no such page.
QByteArray renderTemplateResource(const QJsonObject& record, const QString& tableText, int page);
