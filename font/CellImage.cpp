#include "CellImage.h"
#include "SystemErrorText.h"

#include <QFile>

#include <opencv2/imgcodecs.hpp>

namespace font {

namespace {

// A cell is a few cm at a few hundred dpi; anything far beyond is no cell of ours.
constexpr qint64 kMaxFileBytes = 32 << 20;
constexpr quint32 kMaxSide = 8000;

quint32 bigEndian32(const QByteArray& b, int at) {
    return (quint32(uchar(b[at])) << 24) | (quint32(uchar(b[at + 1])) << 16) |
           (quint32(uchar(b[at + 2])) << 8) | quint32(uchar(b[at + 3]));
}

// A PNG's declared size, read before decoding it: a small file may claim to be enormous.
bool pngTooLarge(const QByteArray& bytes) {
    if (bytes.size() < 24 || !bytes.startsWith("\x89PNG\r\n\x1a\n")) return false;
    return bigEndian32(bytes, 16) > kMaxSide || bigEndian32(bytes, 20) > kMaxSide;
}

}  // namespace

Result<cv::Mat> readCellImage(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure{
            QStringLiteral("无法读取 %1：%2").arg(path, SystemErrorText::fromFile(file))};
    if (file.size() > kMaxFileBytes)
        return Failure{QStringLiteral("%1 太大，不是切出的字格图片").arg(path)};
    const QByteArray bytes = file.readAll();
    if (pngTooLarge(bytes))
        return Failure{QStringLiteral("%1 的尺寸太大，不是切出的字格图片").arg(path)};
    const cv::Mat raw(1, int(bytes.size()), CV_8U, const_cast<char*>(bytes.constData()));
    cv::Mat grey;
    try {
        grey = cv::imdecode(raw, cv::IMREAD_GRAYSCALE);
    } catch (const cv::Exception&) {
        grey.release();
    }
    if (grey.empty()) return Failure{QStringLiteral("%1 不是可读的图片").arg(path)};
    if (grey.cols > int(kMaxSide) || grey.rows > int(kMaxSide))
        return Failure{QStringLiteral("%1 的尺寸太大，不是切出的字格图片").arg(path)};
    return grey;
}

}  // namespace font
