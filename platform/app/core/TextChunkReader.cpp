/*
 * Reads a text file in pieces after one full pass that settles its encoding. open() gets a file
 * that can be rewound, settleEncoding() tries encodings by running scan() over the whole text, and
 * rewind() then puts the reader back for the caller's own calls of next(). scan() uses the same
 * next(), so the caller's pass decodes by the same steps as the check. Between calls, m_pending
 * carries undecoded bytes and m_heldBack a decoded half character; rewind() must clear both before
 * a new pass.
 */
#include "TextChunkReader.h"

#include <QFileInfo>
#include <QTemporaryFile>

#include <unistd.h>
#include <cerrno>

#include "SystemErrorText.h"
#include "TxtFileReaderWriter.h"
#include "UnicodeCharacterConverter.h"

namespace {

using Encoding = TextChunkReader::Encoding;

// Bytes asked for in one read: 1 << 20 = 1048576, which is 1 MiB.
constexpr qint64 kChunk = 1 << 20;
// The failure code of bytes that the encoding being tried does not decode.
constexpr qint64 kUndecodable = 1;

QString fail(const QString& reason) {
    return QStringLiteral("fail: ") + reason;
}

int unitSize(Encoding e) {
    return e == Encoding::Utf16LE || e == Encoding::Utf16BE   ? 2
           : e == Encoding::Utf32LE || e == Encoding::Utf32BE ? 4
                                                              : 1;
}

// How much of bytes ends on a character boundary; the rest waits for the next read. Each
// chunk then decodes on its own exactly as it would within the whole file.
qsizetype wholeSequences(Encoding e, QByteArrayView bytes) {
    const qsizetype n = bytes.size();
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    if (e == Encoding::Utf8) {
        // Back over continuation bytes to the last lead byte: is its sequence complete?
        for (qsizetype back = 1; back <= qMin<qsizetype>(4, n); ++back) {
            const unsigned char lead = b[n - back];
            if ((lead & 0xC0) == 0x80) continue;
            const qsizetype length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            // For a chunk ending in E4 B8 the search passes B8 and finds E4 at back = 2. That lead
            // byte calls for 3 bytes, more than the 2 present, so the result is n - 2 and both
            // bytes wait.
            return length > back ? n - back : n;
        }
        // Four continuation bytes in a row, or a chunk of nothing else, are no sequence waiting
        // for its rest. They all go to the decoder, which reports the damage.
        return n;
    }
    if (e == Encoding::Gb18030) {
        // One byte below 0x80; else two bytes, or four when the second is a digit.
        qsizetype i = 0;
        // The scan runs forward from a known boundary, because a second byte may also lie in the
        // range of first bytes. The bytes 41 81 30 give 1: 41 stands alone, and 81 30 opens a
        // sequence of four that is not complete.
        while (i < n) {
            if (b[i] < 0x81 || b[i] == 0xFF) {
                ++i;
                continue;
            }
            if (i + 1 >= n) break;
            const qsizetype length = b[i + 1] >= 0x30 && b[i + 1] <= 0x39 ? 4 : 2;
            if (i + length > n) break;
            i += length;
        }
        return i;
    }
    // Whole units only: 7 bytes give 6 in UTF-16 and 4 in UTF-32.
    return n - n % unitSize(e);
}

std::unique_ptr<QStringDecoder> decoderFor(Encoding e) {
    // Each chunk on its own: a cut-off sequence at the very end is damage, not a wait. A
    // U+FEFF after the BOM is a character.
    const auto flags =
        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;
    using E = QStringConverter::Encoding;
    switch (e) {
        case Encoding::Utf8:
            return std::make_unique<QStringDecoder>(E::Utf8, flags);
        case Encoding::Utf16LE:
            return std::make_unique<QStringDecoder>(E::Utf16LE, flags);
        case Encoding::Utf16BE:
            return std::make_unique<QStringDecoder>(E::Utf16BE, flags);
        case Encoding::Utf32LE:
            return std::make_unique<QStringDecoder>(E::Utf32LE, flags);
        case Encoding::Utf32BE:
            return std::make_unique<QStringDecoder>(E::Utf32BE, flags);
        case Encoding::Gb18030:
            break;
    }
    // GB18030 has no value in QStringConverter::Encoding, so it is asked for by name. If Qt has no
    // such codec the decoder is invalid, which scan() tests before reading.
    return std::make_unique<QStringDecoder>("GB18030", flags);
}

// A pipe can be read once only: its bytes go to a temporary file, read until the writer is
// done, however it paces its writes.
Result<std::unique_ptr<QFile>> copyToTemporaryFile(int fd, const QString& name) {
    auto copy = std::make_unique<QTemporaryFile>();
    if (!copy->open())
        return Failure{fail(QStringLiteral("无法建立临时文件来暂存%1（%2）")
                                .arg(name, SystemErrorText::fromFile(*copy)))};
    QByteArray buffer(kChunk, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), size_t(buffer.size()));
        // A signal came before any byte was read; the read is repeated, not taken for a failure.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Failure{fail(QStringLiteral("读取%1出错").arg(name))};
        if (n == 0) break;
        if (copy->write(buffer.constData(), n) != n)
            return Failure{fail(QStringLiteral("暂存%1时写临时文件出错（%2）")
                                    .arg(name, SystemErrorText::fromFile(*copy)))};
    }
    // flush() brings out a write error that buffering had put off, and seek(0) lets the reader
    // start at the first byte.
    if (!copy->flush() || !copy->seek(0))
        return Failure{fail(QStringLiteral("暂存%1时写临时文件出错（%2）")
                                .arg(name, SystemErrorText::fromFile(*copy)))};
    return std::unique_ptr<QFile>(std::move(copy));
}

Result<std::unique_ptr<QFile>> openFile(const QString& path) {
    if (path.isEmpty()) return Failure{fail(QStringLiteral("未指定文件路径"))};
    const QFileInfo info(path);
    if (!info.exists())
        return Failure{
            fail(QStringLiteral("%1：%2").arg(SystemErrorText::fromErrno(ENOENT), path))};
    if (info.isDir()) return Failure{fail(QStringLiteral("这是文件夹，不是文件：%1").arg(path))};
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        if (file->error() == QFileDevice::PermissionsError || !info.isReadable())
            return Failure{fail(QStringLiteral("没有读取权限：%1").arg(path))};
        return Failure{fail(
            QStringLiteral("无法打开文件：%1（%2）").arg(path, SystemErrorText::fromFile(*file)))};
    }
    // A named pipe gets this far but cannot be rewound after the first pass. The copy is complete
    // before file is destroyed and its descriptor closed.
    if (file->isSequential()) return copyToTemporaryFile(file->handle(), path);
    return file;
}

}  // namespace

TextChunkReader::TextChunkReader(std::unique_ptr<QFile> file, QString name)
    : m_file(std::move(file)), m_name(std::move(name)) {}

TextChunkReader::~TextChunkReader() = default;

Result<std::unique_ptr<TextChunkReader>> TextChunkReader::open(const QString& path) {
    const bool standardInput = path == kStandardInput;
    const QString name = standardInput ? QStringLiteral("标准输入") : path;
    Result<std::unique_ptr<QFile>> file =
        standardInput ? copyToTemporaryFile(STDIN_FILENO, name) : openFile(path);
    if (!file.ok()) return file.asFailure();
    // The empty name can only mean standard input, since openFile() refuses an empty path.
    std::unique_ptr<TextChunkReader> reader(
        new TextChunkReader(std::move(file).value(), standardInput ? QString() : path));
    if (const Result<void> settled = reader->settleEncoding(); !settled.ok())
        return settled.asFailure();
    // The scan has left the file at its end; without this the first next() would return "" at
    // once.
    reader->rewind();
    return reader;
}

QString TextChunkReader::where() const {
    return m_name.isEmpty() ? QStringLiteral("标准输入") : m_name;
}

QString TextChunkReader::undecodable() const {
    if (m_name.isEmpty())
        return fail(QStringLiteral(
            "无法识别标准输入的文字编码（不是 UTF-8、UTF-16、UTF-32 或 GB18030 文本）"));
    return TxtFileReaderWriter::undecodable(m_name);
}

Result<void> TextChunkReader::settleEncoding() {
    const QByteArray head = m_file->read(4);
    const auto starts = [&head](QByteArrayView bom) { return head.startsWith(bom); };
    // UTF-32 LE's BOM begins with UTF-16 LE's, so it is tested first.
    struct Bom {
        QByteArrayView bytes;
        Encoding encoding;
    };
    static const Bom boms[] = {{QByteArrayView("\xFF\xFE\x00\x00", 4), Encoding::Utf32LE},
                               {QByteArrayView("\x00\x00\xFE\xFF", 4), Encoding::Utf32BE},
                               {QByteArrayView("\xEF\xBB\xBF", 3), Encoding::Utf8},
                               {QByteArrayView("\xFF\xFE", 2), Encoding::Utf16LE},
                               {QByteArrayView("\xFE\xFF", 2), Encoding::Utf16BE}};
    for (const Bom& bom : boms) {
        if (!starts(bom.bytes)) continue;
        m_encoding = bom.encoding;
        m_textStart = bom.bytes.size();
        const Result<void> scanned = scan();
        // A BOM is binding: when the text after it does not decode, no other encoding is tried.
        if (!scanned.ok() && scanned.errorCode() == kUndecodable) return Failure{undecodable()};
        return scanned;
    }
    m_textStart = 0;
    // Strict UTF-8 has to go first. Its bytes often form GB18030 pairs as well, such as E4 B8, and
    // would then be accepted as different characters.
    for (Encoding e : {Encoding::Utf8, Encoding::Gb18030}) {
        m_encoding = e;
        const Result<void> scanned = scan();
        // Only kUndecodable leads on to the next encoding. A read error or an unpaired surrogate
        // carries code 0 and is final, as success is.
        if (scanned.ok() || scanned.errorCode() != kUndecodable) return scanned;
    }
    return Failure{undecodable()};
}

// Reads the text through: does it decode, and are its surrogates all in pairs?
Result<void> TextChunkReader::scan() {
    rewind();
    if (!m_decoder->isValid()) return Failure{undecodable(), kUndecodable};
    qsizetype line = 1;
    // Kept across chunks, so a CR that ends one chunk and the LF that opens the next still count
    // as one line end.
    bool afterCr = false;
    for (;;) {
        const Result<QString> chunk = next();
        if (!chunk.ok()) return chunk.asFailure();
        if (chunk->isEmpty()) return {};
        const auto* p = reinterpret_cast<const char16_t*>(chunk->utf16());
        const qsizetype n = chunk->size();
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t u = p[i];
            if (QChar::isSurrogate(u)) {
                // A high surrogate in the last place of a chunk has no partner at all, because
                // next() holds one back while more text may follow.
                if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
                    ++i;
                    afterCr = false;
                    continue;
                }
                return Failure{fail(QStringLiteral("第 %1 行有不成对的代理项 %2，不是字符"
                                                   "（UTF-16 文本已损坏）：%3")
                                        .arg(line)
                                        .arg(UnicodeCharacterConverter::hexUnicode(u), where()))};
            }
            // CR LF is one line end; each of the others is one.
            if (UnicodeCharacterConverter::isLineBreak(u) && !(u == u'\n' && afterCr)) ++line;
            afterCr = u == u'\r';
        }
    }
}

// Starts a new pass with the current m_encoding and m_textStart, so both must be set before the
// call. Leftovers of the previous pass would otherwise appear before the first chunk.
void TextChunkReader::rewind() {
    m_file->seek(m_textStart);
    m_decoder = decoderFor(m_encoding);
    m_pending.clear();
    m_heldBack.clear();
    m_atEnd = false;
}

Result<QString> TextChunkReader::next() {
    // Callers take an empty string for the end, so a read that gives no text yet, for example when
    // its only character is held back, goes round again.
    while (!m_atEnd) {
        QByteArray bytes = m_pending + m_file->read(kChunk);
        if (m_file->error() != QFileDevice::NoError)
            return Failure{fail(QStringLiteral("读取文件出错：%1（%2）")
                                    .arg(where(), SystemErrorText::fromFile(*m_file)))};
        m_atEnd = m_file->atEnd();
        // No further byte can complete a unit here: 5 remaining bytes of UTF-16 leave 5 % 2 = 1.
        if (m_atEnd && bytes.size() % unitSize(m_encoding) != 0)
            return Failure{undecodable(), kUndecodable};
        // At the end of the file nothing waits any more, so a cut-off sequence reaches the decoder
        // and is reported.
        const qsizetype whole = m_atEnd ? bytes.size() : wholeSequences(m_encoding, bytes);
        m_pending = bytes.sliced(whole);
        QString text = m_heldBack + m_decoder->decode(QByteArrayView(bytes).first(whole));
        m_heldBack.clear();
        if (m_decoder->hasError()) return Failure{undecodable(), kUndecodable};
        // UTF-16 is cut at 2-byte units, which can part a surrogate pair. The high half D842 then
        // waits and is put before the next chunk's text, which opens with its partner, such as
        // DFB7. At the end of the file it stays in the text for scan() to refuse.
        if (!m_atEnd && !text.isEmpty() && text.back().isHighSurrogate()) {
            m_heldBack = text.back();
            text.chop(1);
        }
        if (!text.isEmpty()) return text;
    }
    return QString();
}
