#pragma once

#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include "Result.h"

// The rows of a template's kept revisions (tables template_revisions and table_texts), written
// on the caller's connection and inside its transaction.

// What a text is kept under in table_texts: the SHA-256 of its UTF-8, in lowercase hex.
QString tableTextKey(const QString& text);

// Keeps the revision of template uid made from record (its parameters, without TemplateUrl)
// and tableText, and the text itself unless an identical one is kept already; gives the
// revision's id. A revision once kept never changes: making the same one again finds it. A
// different one that comes out with an id the template has had is refused (code Refused), as
// its sheets could not be told apart. Any other failure carries the database's words (code
// ServerFault), for the log. run runs each statement (Database::run, or a plain exec where
// there is no Database yet).
using StatementRunner = bool (*)(QSqlQuery&);
Result<QString> keepTemplateRevision(QSqlDatabase& db, StatementRunner run, const QString& uid,
                                     const QJsonObject& record, int pageCount,
                                     const QString& tableText, const QString& madeAt);

// Migration step: every template whose pages are made from its text gets its current
// revision kept and pointed at. Needs templates.table_text, which the same migration drops.
Result<void> keepCurrentRevisionsOfTemplates(QSqlDatabase& db);
