/*
 * Reads and writes the layout rules kept inside a stored record. The Original version is
 * represented by the absence of both keys, so reading a record without them gives the default
 * rules, and writing Original rules removes them.
 */
#include "LayoutRules.h"

#include <QJsonArray>

#include <cmath>

namespace {

Failure badRules(QLatin1StringView key) {
    return Failure{QStringLiteral("模板记录的 %1 无法读取").arg(key)};
}

}  // namespace

Result<LayoutRules> layoutRulesOf(const QJsonObject& record) {
    LayoutRules rules;
    const QJsonValue version = record.value(kLayoutVersionKey);
    if (version.isUndefined()) return rules;
    // An explicit 1 is refused too, since Original is never written.
    if (!version.isDouble() || version.toDouble() != double(LayoutVersion::Framed))
        return badRules(kLayoutVersionKey);
    rules.version = LayoutVersion::Framed;
    // A missing or non-array value becomes an empty array and fails the size check.
    const QJsonArray box = record.value(kHintBoxKey).toArray();
    if (box.size() != 4) return badRules(kHintBoxKey);
    double* const edges[] = {&rules.hint.above, &rules.hint.below, &rules.hint.left,
                             &rules.hint.right};
    for (int i = 0; i < 4; ++i) {
        // The default of -1 makes an item that is not a number fail the range check below.
        const double v = box.at(i).toDouble(-1);
        if (!std::isfinite(v) || v < 0 || v > 100) return badRules(kHintBoxKey);
        *edges[i] = v;
    }
    return rules;
}

QJsonObject withLayoutRules(QJsonObject record, const LayoutRules& rules) {
    // Clears old keys first; otherwise a record changed to Original would keep its former rules.
    record = withoutLayoutRules(std::move(record));
    if (rules.version == LayoutVersion::Original) return record;
    record.insert(kLayoutVersionKey, qint64(rules.version));
    const HintBox& h = rules.hint;
    record.insert(kHintBoxKey, QJsonArray{h.above, h.below, h.left, h.right});
    return record;
}

QJsonObject withoutLayoutRules(QJsonObject record) {
    record.remove(kLayoutVersionKey);
    record.remove(kHintBoxKey);
    return record;
}
