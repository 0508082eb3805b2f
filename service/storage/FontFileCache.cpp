/*
 * Gives a font of the database a path on disk. cachedFontFile() looks the font up, derives the
 * copy's name from the entry and returns a copy that is already there; otherwise copyOut() streams
 * the file through a FontFileDevice into a QSaveFile.
 */
#include "FontFileCache.h"

#include "CatalogueStore.h"
#include "FontFileDevice.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

constexpr auto kOwnerOnlyFile = QFile::ReadOwner | QFile::WriteOwner;

QString copyName(const FontEntry& font) {
    // The size is hashed with the name, so a font kept under the same file name with another size
    // gets a copy of its own. 32 hex digits of the digest are kept, which is 128 bits.
    const QByteArray digest =
        QCryptographicHash::hash(font.fileName.toUtf8() + '\n' + QByteArray::number(font.size),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(32);
    // The kind of font shows in the name, for whoever looks into the folder.
    const QString suffix = QFileInfo(font.fileName).suffix().toLower();
    static const QStringList known{QStringLiteral("ttf"), QStringLiteral("otf"),
                                   QStringLiteral("ttc"), QStringLiteral("otc")};
    // A suffix outside the list becomes "font", so no other text from the file name reaches the
    // path.
    return QString::fromLatin1(digest) + u'.' +
           (known.contains(suffix) ? suffix : QStringLiteral("font"));
}

bool copyOut(const CatalogueStore& store, const FontEntry& font, const QString& path) {
    FontFileDevice source(store, font.fileName, font.size);
    QSaveFile copy(path);
    if (!source.open(QIODevice::ReadOnly | QIODevice::Unbuffered) ||
        !copy.open(QIODevice::WriteOnly))
        return false;
    copy.setPermissions(kOwnerOnlyFile);
    QByteArray piece(CatalogueStore::kFontChunkBytes, Qt::Uninitialized);
    for (qint64 left = font.size; left > 0;) {
        const qint64 n = source.read(piece.data(), qMin(left, qint64(piece.size())));
        // Returning before commit() makes QSaveFile drop what it has written, so a half-made copy
        // never appears under the final name.
        if (n <= 0 || copy.write(piece.constData(), n) != n) return false;
        left -= n;
    }
    return copy.commit();
}

}  // namespace

std::optional<QString> cachedFontFile(const CatalogueStore& store, const QString& folder,
                                      const QString& name) {
    const std::optional<FontEntry> font = store.fontByName(name);
    if (!font || font->size <= 0) return std::nullopt;
    const QString path = folder + u'/' + copyName(*font);
    // A missing file has size 0 here and cannot match, as sizes of 0 or less were turned away
    // above. An existing copy is judged by its length, not its content.
    if (QFileInfo(path).size() == font->size) return path;
    // The folder needs the execute bit as well, or its owner could not open files in it.
    if (!QDir().mkpath(folder) ||
        !QFile::setPermissions(folder, kOwnerOnlyFile | QFile::ExeOwner) ||
        !copyOut(store, *font, path)) {
        qWarning("scribora-service: could not copy the file of font %s into %s", qPrintable(name),
                 qPrintable(folder));
        return std::nullopt;
    }
    return path;
}
