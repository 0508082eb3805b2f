/*
 * Turns a file name or web address into a parsed layout fit for cutting. The text comes from the
 * download code or from a local file, both held to the same size limit, and then goes through one
 * check that parses it and requires marks on the pages. The first step that fails ends the chain
 * with its own message.
 */
#include "LayoutSource.h"

#include "LayoutFetch.h"
#include "SliceLayout.h"
#include "SystemErrorText.h"

#include <QFile>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

using layoutfetch::kMaxLayoutBytes;

// The link address or the service's, or layout.json itself.
Result<QByteArray> fetchLinked(QUrl url) {
    // A path /t/ becomes /t/layout.json and an empty one /layout.json; any other is asked for as
    // it stands.
    if (url.path().isEmpty() || url.path().endsWith(u'/'))
        url = url.resolved(QUrl(QStringLiteral("layout.json")));
    Result<QByteArray> text = layoutfetch::fetch(url);
    if (text.ok() || (text.errorCode() != 404 && text.errorCode() != 403)) return text;
    // The key in the address is no one's business in a message.
    return Failure{QStringLiteral("服务 %1 上没有这个模板的布局（HTTP %2）；请检查链接")
                       .arg(layoutfetch::shownAddress(url))
                       .arg(text.errorCode())};
}

// Only a regular file, opened without waiting (a FIFO) and read no further than the limit (a
// link to a device).
Result<QByteArray> readLocalLayout(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Failure{
            QStringLiteral("无法读取布局文件 %1：%2").arg(path, SystemErrorText::fromErrno(errno))};
    QFile file;
    struct stat st {};
    // Asked of the open descriptor, not the path, so the file checked is the file read. QFile does
    // not own the descriptor yet, hence the close by hand.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Failure{QStringLiteral("无法读取布局文件 %1：不是普通文件").arg(path)};
    }
    if (st.st_size > kMaxLayoutBytes ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Failure{st.st_size > kMaxLayoutBytes
                           ? QStringLiteral("布局文件太大：%1").arg(path)
                           : QStringLiteral("无法读取布局文件 %1：%2")
                                 .arg(path, SystemErrorText::fromFile(file))};
    }
    // The extra byte tells a file exactly at the limit, which passes, from one that has outgrown
    // it since fstat().
    QByteArray text = file.read(kMaxLayoutBytes + 1);
    if (text.size() > kMaxLayoutBytes) return Failure{QStringLiteral("布局文件太大：%1").arg(path)};
    return text;
}

Result<QByteArray> loadLayoutText(const QString& fileOrUrl) {
    const QUrl url(fileOrUrl);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return fetchLinked(url);
    return readLocalLayout(fileOrUrl);
}

}  // namespace

Result<SliceLayout> loadSliceLayout(const QString& fileOrUrl) {
    const Result<QByteArray> text = loadLayoutText(fileOrUrl);
    if (!text.ok()) return text.asFailure();
    return parseUsableLayout(*text);
}

Result<SliceLayout> parseUsableLayout(const QByteArray& json) {
    Result<SliceLayout> layout = parseSliceLayout(json);
    // The marks may be read only after a successful parse; a parse failure is handed on by the
    // same return.
    if (!layout.ok() || layout->marks.present) return layout;
    return Failure{QStringLiteral("这个模板的页面没有定位标记和页码二维码（%1），无法切字")
                       .arg(layout->marks.reason)};
}
