/*
 * Keeps one output folder open as a directory descriptor and replaces files in it whole. open
 * makes the folder, pins it and takes the lock; after that exists, read and write resolve names
 * against the descriptor, so they stay with the same directory even if its path is renamed
 * meanwhile. The path string serves the lock file and the messages. Failures come back as Chinese
 * text, with the system's reason where there is one.
 */
#include "OutputFolder.h"
#include "SystemErrorText.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

QString errnoText(int error) {
    return SystemErrorText::fromErrno(error);
}

// A descriptor closed when it goes.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    // A copy would close the same number twice, the second time perhaps hitting a file opened
    // since.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

OutputFolder::OutputFolder(QString path, int fd) : m_path(std::move(path)), m_fd(fd) {}

OutputFolder::~OutputFolder() {
    // Releases the lock if it was taken; a folder whose tryLock failed also ends here and leaves
    // the other holder's lock alone.
    m_lock.reset();
    if (m_fd >= 0) ::close(m_fd);
}

Result<std::unique_ptr<OutputFolder>> OutputFolder::open(const QString& path) {
    if (!QDir().mkpath(path)) return Failure{QStringLiteral("无法创建输出文件夹：%1").arg(path)};
    // mkpath also succeeds on an existing link to a folder, so refusing one falls to these flags.
    // O_NOFOLLOW concerns the last component only.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Kept at once, since the string building below may change errno.
        const int error = errno;
        // Systems differ in which of the two they report for a link when both flags are given.
        if (error == ELOOP || error == ENOTDIR)
            return Failure{
                QStringLiteral("输出文件夹 %1 是符号链接，拒绝写入；请直接给出真实的文件夹")
                    .arg(path)};
        return Failure{QStringLiteral("无法打开输出文件夹 %1：%2").arg(path, errnoText(error))};
    }
    // The constructor is private, so make_unique cannot reach it. From here folder owns fd, and
    // the early returns below close it.
    std::unique_ptr<OutputFolder> folder(new OutputFolder(path, fd));
    folder->m_lock = std::make_unique<QLockFile>(folder->filePath(kLockName));
    // A run can take long; only a lock whose process is gone is stale.
    folder->m_lock->setStaleLockTime(0);
    if (!folder->m_lock->tryLock(0)) {
        if (folder->m_lock->error() == QLockFile::LockFailedError)
            return Failure{
                QStringLiteral("另一个切字程序正在使用输出文件夹 %1；请等它结束后再试").arg(path)};
        return Failure{QStringLiteral("无法锁定输出文件夹 %1：没有写入权限").arg(path)};
    }
    return folder;
}

QString OutputFolder::filePath(const QString& relative) const {
    return m_path + u'/' + relative;
}

bool OutputFolder::exists(const QString& relative) const {
    struct stat st {};
    // Any failure counts as absent, not just a missing name.
    return ::fstatat(m_fd, QFile::encodeName(relative).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

Result<std::optional<QByteArray>> OutputFolder::read(const QString& name, qint64 maxBytes) const {
    const QString shown = filePath(name);
    // O_NONBLOCK keeps a pipe without a writer from hanging the open before the file type is
    // checked.
    Fd file(::openat(m_fd, QFile::encodeName(name).constData(),
                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.fd < 0) {
        const int error = errno;
        // A missing file is a success without a value; an empty file yields an empty array.
        if (error == ENOENT) return std::optional<QByteArray>();
        if (error == ELOOP) return Failure{QStringLiteral("无法读取 %1：它是符号链接").arg(shown)};
        return Failure{QStringLiteral("无法读取 %1：%2").arg(shown, errnoText(error))};
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return Failure{QStringLiteral("无法读取 %1：不是普通文件").arg(shown)};
    if (st.st_size > maxBytes) return Failure{QStringLiteral("%1 太大").arg(shown)};
    QFile in;
    if (!in.open(file.fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return Failure{QStringLiteral("无法读取 %1：%2").arg(shown, SystemErrorText::fromFile(in))};
    // The file may have grown since fstat: with a limit of 100, a 101st byte gives it away.
    QByteArray bytes = in.read(maxBytes + 1);
    if (bytes.size() > maxBytes) return Failure{QStringLiteral("%1 太大").arg(shown)};
    return std::optional<QByteArray>(std::move(bytes));
}

Result<void> OutputFolder::write(const QString& relative,
                                 const std::function<bool(QIODevice&)>& fill, bool sync) {
    const QString shown = filePath(relative);
    QByteArray name = QFile::encodeName(relative);
    Fd subfolder(-1);
    // Borrowed from m_fd or subfolder, which closes only when write returns.
    int dir = m_fd;
    // "U+4E00/U+4E00_2.png" splits into folder "U+4E00" and name "U+4E00_2.png". Only one level is
    // made, so deeper parents must exist.
    if (const qsizetype slash = name.lastIndexOf('/'); slash >= 0) {
        const QByteArray folder = name.left(slash);
        if (::mkdirat(m_fd, folder.constData(), 0777) != 0 && errno != EEXIST)
            return Failure{QStringLiteral("无法写入 %1：%2").arg(shown, errnoText(errno))};
        subfolder.fd =
            ::openat(m_fd, folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (subfolder.fd < 0) {
            const int error = errno;
            return Failure{QStringLiteral("无法写入 %1：%2")
                               .arg(shown, error == ELOOP || error == ENOTDIR
                                               ? QStringLiteral("%1 是符号链接或不是文件夹")
                                                     .arg(filePath(QFile::decodeName(folder)))
                                               : errnoText(error))};
        }
        dir = subfolder.fd;
        name = name.mid(slash + 1);
    }
    // Only a plain file (or a link, which the rename replaces) gives way: a device, pipe or
    // socket at the name would be swapped for a plain file.
    struct stat st {};
    if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode) &&
        !S_ISLNK(st.st_mode))
        return Failure{
            QStringLiteral("无法写入 %1：那里已有的不是普通文件（是设备、管道、套接字或文件夹），"
                           "不会替换它")
                .arg(shown)};
    // A name of its own, created afresh: nothing that stands in the folder is opened.
    QByteArray temporary;
    Fd out(-1);
    // Only a name already taken is worth another try; other errors end the loop.
    for (int attempt = 0; attempt < 16 && out.fd < 0; ++attempt) {
        temporary = '.' + name + '.' +
                    QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".part";
        out.fd = ::openat(dir, temporary.constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (out.fd < 0 && errno != EEXIST) break;
    }
    if (out.fd < 0) return Failure{QStringLiteral("无法写入 %1：%2").arg(shown, errnoText(errno))};
    QFile file;
    // flush hands QFile's buffer to the kernel, without which fsync would miss it. DontCloseHandle
    // keeps out.fd usable after close.
    bool ok = file.open(out.fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle) && fill(file) &&
              file.flush();
    // Read before close, which resets the file's error.
    QString why = SystemErrorText::fromFile(file);
    file.close();
    if (ok && sync && ::fsync(out.fd) != 0) {
        ok = false;
        why = errnoText(errno);
    }
    // The rename swaps the name in one step, so a reader finds the old content or the new, never a
    // part.
    if (ok && ::renameat(dir, temporary.constData(), dir, name.constData()) == 0) return {};
    // ok still true means the rename failed; its errno must be read before unlinkat can change it.
    if (ok) why = errnoText(errno);
    ::unlinkat(dir, temporary.constData(), 0);
    return Failure{QStringLiteral("无法写入 %1：%2").arg(shown, why)};
}
