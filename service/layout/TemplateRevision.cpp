/*
 * Derives a template's revision id by hashing its parameters, its layout rules and its character
 * list with SHA-256. The overload for stored records parses the record and the table text first
 * and then takes the same path, so both give one id for the same content.
 */
#include "TemplateRevision.h"

#include "CharacterTable.h"
#include "protocol/TemplateParams.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QRegularExpression>

QString templateRevision(const TemplateParams& p, const QList<char32_t>& characters) {
    // Original layouts add nothing, so the revisions made before layouts had versions keep
    // their ids; any other version changes the id.
    QJsonObject params = storedRecord(p);
    // The id must not depend on TemplateUrl, so the key is dropped if present.
    params.remove(QStringLiteral("TemplateUrl"));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // QJsonObject keeps its keys sorted, so equal parameters give equal bytes whatever their
    // insertion order.
    hash.addData(QJsonDocument(params).toJson(QJsonDocument::Compact));
    // The raw code points follow in list order, so reordering or repeating characters gives a
    // different hash input.
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(characters.constData()),
                                characters.size() * qsizetype(sizeof(char32_t))));
    return QString::fromLatin1(hash.result().toHex().left(8).toUpper());
}

Result<QString> templateRevision(const QJsonObject& record, const QString& tableText) {
    const Result<TemplateParams> params = storedParams(record);
    if (!params.ok()) return Failure{params.error()};
    return templateRevision(*params, tableCharacters(tableText));
}

bool isTemplateRevision(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-F]{8}$"));
    return pattern.match(text).hasMatch();
}
