/*
 * Chooses an output directory for each template, keyed by uid. plan first claims folders whose
 * manifest already names a wanted uid, read through headOf, and only then makes up new paths from
 * safeName and uidPart. Nothing is created here, so the existence checks describe the disk only at
 * the moment of the call.
 */
#include "TemplateFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace templatefolders {

namespace {

constexpr qsizetype kMaxNameLength = 60;
// The head and the pages come first: a template of the most pages lists them in a few MB.
constexpr qint64 kMaxHeadBytes = 64ll << 20;
constexpr qint64 kChunkBytes = 64 * 1024;

// The uid's hex digits, the first n of them.
QString uidPart(const QString& uid, int n) {
    // Other characters are dropped before the cut, so "AB-12cd" with n = 4 gives "ab12".
    QString hex;
    for (const QChar c : uid)
        if (c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')) hex.append(c);
    return hex.left(n).toLower();
}

}  // namespace

QString safeName(const QString& title) {
    QString name;
    for (const QChar c : title.trimmed())
        name.append(QStringView(u"/\\:*?\"<>|").contains(c) || c.unicode() < 0x20 ||
                            c.unicode() == 0x7F
                        ? u'_'
                        : c);
    // Runs after the replacement above: "../a" has become ".._a" by now and ends as "_a".
    while (name.startsWith(u'.') || name.startsWith(u' ') || name.startsWith(u'-'))
        name.remove(0, 1);
    if (name.size() > kMaxNameLength) {
        name.truncate(kMaxNameLength);
        // The limit counts UTF-16 units, so the cut can split a surrogate pair; the orphaned half
        // goes too, leaving 59 units.
        if (name.back().isHighSurrogate()) name.chop(1);
    }
    while (name.endsWith(u'.') || name.endsWith(u' ')) name.chop(1);
    return name.isEmpty() ? QStringLiteral("模板") : name;
}

std::optional<manifest::Head> headOf(const QString& folder) {
    // Only a regular file, not followed through a link, opened without waiting on a FIFO.
    const QString path = folder + QStringLiteral("/manifest.json");
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    QFile file;
    struct stat st {};
    // Checks the descriptor that is then read, not the path again. Once open succeeds, the QFile
    // owns fd and closes it.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray start;
    while (start.size() < kMaxHeadBytes) {
        const QByteArray more = file.read(kChunkBytes);
        if (more.isEmpty()) break;
        start.append(more);
        // Each try parses from the first byte again, and reading stops at the first chunk that
        // completes the head.
        if (const std::optional<manifest::Head> head = manifest::readHead(start)) return head;
    }
    return std::nullopt;
}

QHash<QString, QString> plan(const QString& outDir, const QList<Met>& met) {
    QHash<QString, QString> folders;
    QSet<QString> wanted;
    for (const Met& m : met) wanted.insert(m.uid);
    // Where templates were cut before.
    const bool outDirTaken = QFileInfo::exists(outDir + QStringLiteral("/manifest.json"));
    // Asked before the subfolders, so the given folder wins when both name the same uid.
    if (const std::optional<manifest::Head> head = headOf(outDir);
        head && wanted.contains(head->uid))
        folders.insert(head->uid, outDir);
    bool templateFolders = false;
    const QFileInfoList inside = QDir(outDir).entryInfoList(
        QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
    for (const QFileInfo& sub : inside) {
        const std::optional<manifest::Head> head = headOf(sub.filePath());
        if (!head) continue;
        // Set for an unwanted uid too: a single new template then gets a subfolder instead of
        // outDir.
        templateFolders = true;
        if (wanted.contains(head->uid) && !folders.contains(head->uid))
            folders.insert(head->uid, sub.filePath());
    }
    QList<Met> rest;
    for (const Met& m : met)
        if (!folders.contains(m.uid)) rest.append(m);
    if (met.size() == 1 && rest.size() == 1 && !outDirTaken && !templateFolders) {
        folders.insert(rest.first().uid, outDir);
        return folders;
    }
    // A folder each, by title; a name two templates would share, or that stands there
    // already, gets the start of the uid.
    QHash<QString, int> named;
    // Counted up front, so two templates both titled "A" each get a suffix, not just the second.
    for (const Met& m : rest) ++named[safeName(m.title)];
    for (const Met& m : rest) {
        const QString name = safeName(m.title);
        QString path = outDir + u'/' + name;
        // exists follows links and is false for a dangling one, hence the separate link test.
        if (named.value(name) > 1 || QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
            path = outDir + u'/' + name + u'-' + uidPart(m.uid, 8);
            if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
                path = outDir + u'/' + name + u'-' + uidPart(m.uid, 32);
        }
        folders.insert(m.uid, path);
    }
    return folders;
}

}  // namespace templatefolders
