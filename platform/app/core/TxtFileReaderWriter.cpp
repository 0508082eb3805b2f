/*
 * Reads a whole text file into a string and writes a string back as UTF-8. Reading goes from
 * readBytes(), which enforces the size limit, to decode(), which finds the encoding; readFile()
 * joins the two and the getStringFromFile() forms wrap it. Writing passes checkOutputFile() before
 * a QSaveFile is opened, so a refused target is not touched. The helpers that return a QString for
 * their outcome use an empty one for success and a text beginning with "fail: " for a failure.
 */
#include "TxtFileReaderWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <sys/stat.h>

#include <cerrno>
#include "SystemErrorText.h"

namespace {

QString fail(const QString& reason) {
    return QStringLiteral("fail: ") + reason;
}

// Decodes all of bytes or nothing. A BOM that has been dealt with is not there any more, so a
// later U+FEFF is kept as the character it is.
std::optional<QString> decodeStrict(QStringDecoder&& decoder, QByteArrayView bytes) {
    // A codec name that Qt does not know gives an invalid decoder, which counts here as text that
    // does not decode.
    if (!decoder.isValid()) return std::nullopt;
    QString text = decoder.decode(bytes);
    // decode() does not stop at bad bytes but puts replacement characters for them, so its text
    // must be dropped when an error is flagged.
    if (decoder.hasError()) return std::nullopt;
    return text;
}

std::optional<QString> decodeStrict(QStringConverter::Encoding encoding, QByteArrayView bytes) {
    // A cut-off last unit is damage that the decoder would pass over in silence.
    using E = QStringConverter::Encoding;
    const qsizetype unit = encoding == E::Utf16LE || encoding == E::Utf16BE   ? 2
                           : encoding == E::Utf32LE || encoding == E::Utf32BE ? 4
                                                                              : 1;
    // 5 bytes of UTF-16 leave 5 % 2 = 1 and are refused. For UTF-8 the unit is 1 and the test lets
    // every size through.
    if (bytes.size() % unit != 0) return std::nullopt;
    return decodeStrict(QStringDecoder(encoding, QStringConverter::Flag::Stateless |
                                                     QStringConverter::Flag::ConvertInitialBom),
                        bytes);
}

QString localPath(const QUrl& url) {
    if (url.isLocalFile()) return url.toLocalFile();
    return url.scheme().isEmpty() ? url.path() : QString();
}

}  // namespace

std::optional<QString> TxtFileReaderWriter::decode(const QByteArray& bytes) {
    using E = QStringConverter::Encoding;
    const auto starts = [&bytes](const char* bom, qsizetype n) {
        // The length is passed along because two of the BOMs contain zero bytes. The size test
        // comes first, so that memcmp() does not read past the end of a short file.
        return bytes.size() >= n && memcmp(bytes.constData(), bom, size_t(n)) == 0;
    };
    // UTF-32 LE's BOM begins with UTF-16 LE's, so it is tested first.
    if (starts("\xFF\xFE\x00\x00", 4))
        return decodeStrict(E::Utf32LE, QByteArrayView(bytes).sliced(4));
    if (starts("\x00\x00\xFE\xFF", 4))
        return decodeStrict(E::Utf32BE, QByteArrayView(bytes).sliced(4));
    if (starts("\xEF\xBB\xBF", 3)) return decodeStrict(E::Utf8, QByteArrayView(bytes).sliced(3));
    if (starts("\xFF\xFE", 2)) return decodeStrict(E::Utf16LE, QByteArrayView(bytes).sliced(2));
    if (starts("\xFE\xFF", 2)) return decodeStrict(E::Utf16BE, QByteArrayView(bytes).sliced(2));
    // An empty file ends here: it decodes to an empty string, which is still a value and not
    // nullopt.
    if (auto text = decodeStrict(E::Utf8, bytes)) return text;
    // The last attempt; nullopt from here becomes the undecodable() message in readFile().
    return decodeStrict(QStringDecoder("GB18030", QStringConverter::Flag::Stateless |
                                                      QStringConverter::Flag::ConvertInitialBom),
                        bytes);
}

// bytes must not be null, and its content counts only when the returned string is empty: a read
// error or an oversized input can leave part of the data in it.
QString TxtFileReaderWriter::readBytes(const QString& path, QByteArray* bytes) {
    if (path.isEmpty()) return fail(QStringLiteral("未指定文件路径"));
    const QFileInfo info(path);
    if (!info.exists())
        return fail(QStringLiteral("%1：%2").arg(SystemErrorText::fromErrno(ENOENT), path));
    if (info.isDir()) return fail(QStringLiteral("这是文件夹，不是文件：%1").arg(path));
    // A plain file over the limit is refused by its reported size before it is opened; the loop
    // below covers inputs whose size is not known yet.
    if (info.size() > kMaxFileSize)
        return fail(QStringLiteral("文件大于 64 MiB，不予读取：%1").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (file.error() == QFileDevice::PermissionsError || !info.isReadable())
            return fail(QStringLiteral("没有读取权限：%1").arg(path));
        return fail(
            QStringLiteral("无法打开文件：%1（%2）").arg(path, SystemErrorText::fromFile(file)));
    }
    // Read one byte past the limit: a pipe or device reports no size beforehand, and hands
    // over only what its writer has written so far, so it is read until its end.
    bytes->clear();
    while (bytes->size() <= kMaxFileSize) {
        // The request shrinks as data arrives, so the total cannot pass kMaxFileSize + 1. An input
        // of exactly the limit is asked for one more byte, gives none and is accepted; one byte
        // more ends the loop and is refused.
        const QByteArray piece = file.read(kMaxFileSize + 1 - bytes->size());
        if (file.error() != QFileDevice::NoError)
            return fail(QStringLiteral("读取文件出错：%1（%2）")
                            .arg(path, SystemErrorText::fromFile(file)));
        if (piece.isEmpty()) break;
        bytes->append(piece);
    }
    if (bytes->size() > kMaxFileSize)
        return fail(QStringLiteral("文件大于 64 MiB，不予读取：%1").arg(path));
    return QString();
}

QString TxtFileReaderWriter::undecodable(const QString& path) {
    return fail(QStringLiteral("无法识别文件的文字编码（不是 UTF-8、UTF-16、UTF-32 或 "
                               "GB18030 文本）：%1")
                    .arg(path));
}

Result<QString> TxtFileReaderWriter::readFile(const QString& path) {
    QByteArray bytes;
    if (QString failure = readBytes(path, &bytes); !failure.isEmpty()) return Failure{failure};
    std::optional<QString> text = decode(bytes);
    if (!text) return Failure{undecodable(path)};
    return *std::move(text);
}

// Text and failure message come back through the same string. A caller that must tell them apart
// uses readFile(), whose Result keeps them separate.
QString TxtFileReaderWriter::getStringFromFile(const QString& path) {
    Result<QString> read = readFile(path);
    return read.ok() ? std::move(read).value() : read.error();
}

QString TxtFileReaderWriter::getStringFromFile(const QUrl& url) {
    const QString path = localPath(url);
    if (path.isEmpty()) return fail(QStringLiteral("不是本地文件：%1").arg(url.toString()));
    return getStringFromFile(path);
}

// Gives an empty string when path may be written, else the refusal. TextChunkWriter::open() asks
// here too, so both ways of writing accept the same targets.
QString TxtFileReaderWriter::checkOutputFile(const QString& path) {
    if (path.isEmpty()) return fail(QStringLiteral("未指定文件路径"));
    const QFileInfo info(path);
    if (info.isDir()) return fail(QStringLiteral("目标是文件夹，不能写成文件：%1").arg(path));
    // A device or a pipe would be replaced by a plain file, or would hold the writer until
    // someone reads: only plain files are written. (stat follows a link to what it names.)
    struct stat st;
    // A failing stat(), as for a file that does not exist yet, is no refusal. Folders were turned
    // away above, so whatever is neither pipe nor socket is named a device.
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        const QString what = S_ISFIFO(st.st_mode)   ? QStringLiteral("命名管道")
                             : S_ISSOCK(st.st_mode) ? QStringLiteral("套接字")
                                                    : QStringLiteral("设备");
        return fail(QStringLiteral("目标是%1，不是普通文件，不会写入：%2").arg(what, path));
    }
    // The folder must exist already, because QSaveFile puts its temporary file beside the target.
    // For a relative path such as out.txt this is the current folder.
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir()) return fail(QStringLiteral("所在文件夹不存在：%1").arg(path));
    return QString();
}

QString TxtFileReaderWriter::saveStringToFile(const QString& path, const QString& s) {
    if (QString refused = checkOutputFile(path); !refused.isEmpty()) return refused;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (file.error() == QFileDevice::PermissionsError)
            return fail(QStringLiteral("没有写入权限：%1").arg(path));
        return fail(
            QStringLiteral("无法写入文件：%1（%2）").arg(path, SystemErrorText::fromFile(file)));
    }
    const QByteArray bytes = s.toUtf8();
    // commit() runs only after a complete write. If the write falls short, QSaveFile drops its
    // temporary file when it is destroyed, and the target keeps its content.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return fail(QStringLiteral("写入文件出错，原文件未改动：%1（%2）")
                        .arg(path, SystemErrorText::fromFile(file)));
    return QString();
}

QString TxtFileReaderWriter::saveStringToFile(const QUrl& url, const QString& s) {
    const QString path = localPath(url);
    if (path.isEmpty()) return fail(QStringLiteral("不是本地文件：%1").arg(url.toString()));
    return saveStringToFile(path, s);
}
