#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include "Result.h"

struct TemplateParams;

// A template's revision: eight uppercase hex digits that change whenever anything drawn on the
// cells changes (the parameters and the characters), and only then. Every page carries it in
// its page code, layout.json in its header, and the service keeps every revision under it, so
// a sheet printed from any revision can be cut with that revision's layout.
QString templateRevision(const TemplateParams& p, const QList<char32_t>& characters);

// The revision of a stored record (parameters without TemplateUrl) made with tableText.
Result<QString> templateRevision(const QJsonObject& record, const QString& tableText);

// Whether text has the form of a revision.
bool isTemplateRevision(const QString& text);
