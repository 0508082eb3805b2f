/*
 * Loads and saves per-character decisions as versioned JSON, where an entry either rejects a
 * character or picks a file for it. Picks are absolute paths in memory but relative to the choices
 * file's folder on disk, so the folder can move together with what it holds. readChoicesFor
 * settles the path and hands it to readChoices, where a bad entry fails the whole read instead of
 * giving a partial result.
 */
#include "Choices.h"

#include "LayoutFile.h"
#include "SystemErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

namespace font {

namespace {

namespace key {
constexpr QLatin1StringView version{"version"}, overrides{"overrides"}, pick{"pick"};
constexpr QLatin1StringView rejected{"rejected"};
}  // namespace key

constexpr int kVersion = 1;

Failure damaged(const QString& path, const QString& what) {
    return Failure{QStringLiteral("选字文件 %1 已损坏（%2）").arg(path, what)};
}

// "U+4E00" → 一; 0 when it names no character.
char32_t characterOfKey(const QString& key) {
    // U+4E00 passes 4E00 on; a key without the prefix gives 0, which readChoices reports as
    // damage.
    if (!key.startsWith(QLatin1String("U+"))) return 0;
    return wire::codePointOfCode(key.mid(2));
}

}  // namespace

QString defaultChoicesPath(const QString& firstFolder) {
    return QDir(firstFolder).filePath(QStringLiteral("choices.json"));
}

Result<Choices> readChoices(const QString& path) {
    Choices out;
    QFile file(path);
    // No file yet means no choices, not a failure; only a file that exists can be unreadable.
    if (!file.exists()) return out;
    if (!file.open(QIODevice::ReadOnly))
        return Failure{
            QStringLiteral("无法读取选字文件 %1：%2").arg(path, SystemErrorText::fromFile(file))};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) return damaged(path, error.errorString());
    if (!doc.isObject()) return damaged(path, QStringLiteral("不是 JSON 对象"));
    const QJsonObject top = doc.object();
    // toInt() gives 0 for a missing or non-numeric version, so such a file is refused here too.
    if (top.value(key::version).toInt() != kVersion)
        return damaged(path, QStringLiteral("版本不是 %1").arg(kVersion));
    // Relative picks start from this folder, not the working directory: in /a/choices.json,
    // b/1.png becomes /a/b/1.png.
    const QDir base = QFileInfo(path).absoluteDir();
    const QJsonObject overrides = top.value(key::overrides).toObject();
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        const char32_t c = characterOfKey(it.key());
        if (c == 0 || !it.value().isObject())
            return damaged(path, QStringLiteral("无效的条目 %1").arg(it.key()));
        const QJsonObject o = it.value().toObject();
        Override entry;
        entry.rejected = o.value(key::rejected).toBool();
        const QString pick = o.value(key::pick).toString();
        // A rejection wins over a pick in the same entry; an entry with neither is dropped.
        if (!entry.rejected && !pick.isEmpty())
            entry.pick = QDir::cleanPath(base.absoluteFilePath(pick));
        if (entry.rejected || !entry.pick.isEmpty()) out.overrides.insert(c, entry);
    }
    return out;
}

Result<void> writeChoices(const QString& path, const Choices& choices) {
    const QDir base = QFileInfo(path).absoluteDir();
    QList<char32_t> characters = choices.overrides.keys();
    std::sort(characters.begin(), characters.end());
    QJsonObject overrides;
    for (char32_t c : characters) {
        const Override& o = choices.overrides.value(c);
        if (o.rejected)
            overrides.insert(wire::codePointName(c), QJsonObject{{key::rejected, true}});
        else if (!o.pick.isEmpty())
            overrides.insert(wire::codePointName(c),
                             QJsonObject{{key::pick, base.relativeFilePath(o.pick)}});
    }
    const QJsonObject top{{key::version, kVersion}, {key::overrides, overrides}};
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // write leaves the earlier choices intact.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) &&
        file.write(QJsonDocument(top).toJson(QJsonDocument::Indented)) >= 0 && file.commit())
        return {};
    return Failure{
        QStringLiteral("无法写入选字文件 %1：%2").arg(path, SystemErrorText::fromFile(file))};
}

Result<Choices> readChoicesFor(const QString& path, const QStringList& folders) {
    // first() below needs a non-empty list, so having neither path nor folder ends here.
    if (path.isEmpty() && folders.isEmpty()) return Choices{};
    return readChoices(path.isEmpty() ? defaultChoicesPath(folders.first()) : path);
}

}  // namespace font
