/*
 * Opens a scan file, refuses what it cannot read, and hands the pages out as grey matrices one by
 * one. open sniffs the kind and fills the part of Impl which that kind needs: the encoded bytes,
 * the TIFF page sizes, or the poppler document with a resolution for each page. pageCount, page
 * and renderDpi then branch on the same kind. The descriptor stays open as long as the object,
 * because TIFF pages are read through it. A PNG or JPEG gives its page a single time, since
 * decoding uses up the stored bytes.
 */
#include "ScanSource.h"

#include "ScanFormat.h"
#include "SystemErrorText.h"

#include <QFile>

#include <opencv2/imgcodecs.hpp>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>

using scanformat::Kind;
using scanformat::PixelSize;

namespace {

QString errnoText() {
    return SystemErrorText::fromErrno(errno);
}

// Gives fewer bytes than asked at the end of the file and also on a read error, so callers judge
// by the size they got. Short reads are continued, and pread leaves the descriptor's own position
// alone.
QByteArray readAt(int fd, qint64 offset, qint64 length) {
    QByteArray out(qsizetype(std::max<qint64>(length, 0)), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < out.size()) {
        const ssize_t n = ::pread(fd, out.data() + got, size_t(out.size() - got), offset + got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += n;
    }
    out.truncate(got);
    return out;
}

Failure unreadable() {
    return Failure{
        QStringLiteral("无法读取图像：不是 PNG、JPEG、TIFF 图像或 PDF 文件，或文件已损坏")};
}

Failure tooLarge(qint64 width, qint64 height) {
    return Failure{
        QStringLiteral("图像太大：%1 × %2 像素，%3").arg(width).arg(height).arg(pixelLimitText())};
}

// Decoders throw; a library gives a refusal.
template <typename F>
Result<cv::Mat> guarded(F decode) {
    try {
        cv::Mat grey = decode();
        // imdecode answers bytes it cannot decode with an empty matrix instead of an exception, so
        // both ways end in the same failure.
        if (grey.empty()) return unreadable();
        return grey;
    } catch (const cv::Exception&) {
        return unreadable();
    } catch (const std::bad_alloc&) {
        return Failure{QStringLiteral("内存不足，无法读取这一页")};
    }
}

void quietPoppler(const std::string&, void*) {}

// The resolution a page is rendered at: its scanned image's, found among the file's images by
// the page's shape. With one image a page, in order, each page takes its own; otherwise the
// finest that fits the page, so that no page loses detail.
double pageDpi(const QList<PixelSize>& images, int pageCount, int index, double widthPt,
               double heightPt) {
    QList<double> fitting;
    for (const PixelSize& image : images) {
        for (const auto& [w, h] : {std::pair{widthPt, heightPt}, std::pair{heightPt, widthPt}}) {
            if (w <= 0 || h <= 0 || image.width <= 0 || image.height <= 0) continue;
            // Lengths are in points, 72 to the inch. An image of 2480 × 3508 on a page of 595 ×
            // 842 gives 300.1 and 300.0 dpi: the two agree within 2 %, so it fits. One of 200 ×
            // 283 has the shape too, but at 24 dpi falls below the range.
            const double dpiX = image.width / (w / 72), dpiY = image.height / (h / 72);
            if (std::abs(dpiX - dpiY) <= 0.02 * std::max(dpiX, dpiY) && dpiX >= 50 &&
                dpiX <= 2400) {
                fitting.append(std::min(dpiX, dpiY));
                // Counted once even if it fits both ways round, as on a square page; the
                // comparison with pageCount depends on it.
                break;
            }
        }
    }
    if (fitting.isEmpty()) return ScanSource::kFallbackDpi;
    if (fitting.size() == pageCount) return fitting.at(index);
    return *std::max_element(fitting.cbegin(), fitting.cend());
}

}  // namespace

// 亿 is 10^8, so the limit of 200,000,000 is written as 2.
QString pixelLimitText() {
    return QStringLiteral("超过 %1 亿像素的上限").arg(double(ScanSource::kMaxPixels) / 1e8);
}

struct ScanSource::Impl {
    int fd = -1;
    Kind kind = Kind::Unknown;
    QByteArray image;            // a PNG or JPEG, until it is decoded
    QList<PixelSize> tiffPages;  // declared sizes
    std::unique_ptr<poppler::document> pdf;
    // One entry per page, in page order, even for a page poppler could not load.
    QList<double> pdfDpi;

    // Early returns in open close the descriptor through here; -1 means that opening failed.
    ~Impl() {
        if (fd >= 0) ::close(fd);
    }
    // The open file by a name of its own, for readers that take a name: the same file, even if
    // its path has changed since it was checked.
    QByteArray fdPath() const { return "/proc/self/fd/" + QByteArray::number(fd); }
    int pageCount() const {
        if (kind == Kind::Tiff) return int(tiffPages.size());
        if (kind == Kind::Pdf) return pdf->pages();
        return 1;
    }
};

ScanSource::ScanSource(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
ScanSource::~ScanSource() = default;

// Checks the file type, then the kind, then what the headers declare. Sizes of TIFF and PDF pages
// are compared with kMaxPixels in page instead, so that one oversized page does not cost the
// others.
Result<std::unique_ptr<ScanSource>> ScanSource::open(const QString& path) {
    auto d = std::make_unique<Impl>();
    // Non-blocking: opening a FIFO does not wait for a writer. The type is checked before any
    // byte is read, so a device (a link to /dev/zero) is never read either.
    d->fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (d->fd < 0) return Failure{QStringLiteral("无法打开图像：%1").arg(errnoText())};
    struct stat st {};
    if (::fstat(d->fd, &st) != 0 || !S_ISREG(st.st_mode))
        return Failure{QStringLiteral("无法读取图像：不是普通文件")};
    const qint64 size = qint64(st.st_size);
    d->kind = scanformat::sniff(readAt(d->fd, 0, scanformat::kSniffBytes));
    const auto read = [fd = d->fd](qint64 offset, qint64 length) {
        return readAt(fd, offset, length);
    };
    switch (d->kind) {
        case Kind::Unknown:
            return unreadable();
        case Kind::Png:
        case Kind::Jpeg: {
            // The limit also keeps the byte count within the int that page passes to cv::Mat: 2^30
            // is below 2^31 - 1.
            if (size > kMaxImageBytes)
                return Failure{
                    QStringLiteral("图像文件太大：超过 %1 MiB").arg(kMaxImageBytes >> 20)};
            d->image = readAt(d->fd, 0, size);
            const std::optional<PixelSize> declared = scanformat::imageSize(d->image, d->kind);
            if (!declared || declared->width <= 0 || declared->height <= 0) return unreadable();
            if (declared->pixels() > kMaxPixels) return tooLarge(declared->width, declared->height);
            break;
        }
        case Kind::Tiff: {
            Result<QList<PixelSize>> pages = scanformat::tiffPageSizes(read, kMaxPages);
            if (!pages.ok()) return Failure{QStringLiteral("无法读取图像：%1").arg(pages.error())};
            d->tiffPages = std::move(pages).value();
            break;
        }
        case Kind::Pdf: {
            // The handler is global to the process, so a static sets it on the first PDF and not
            // again.
            static const bool quiet = [] {
                poppler::set_debug_error_function(quietPoppler, nullptr);
                return true;
            }();
            Q_UNUSED(quiet);
            d->pdf.reset(poppler::document::load_from_file(d->fdPath().toStdString()));
            if (!d->pdf) return Failure{QStringLiteral("无法读取 PDF：文件已损坏或不是 PDF")};
            if (d->pdf->is_locked()) return Failure{QStringLiteral("无法读取 PDF：文件有密码保护")};
            const int pages = d->pdf->pages();
            if (pages < 1) return Failure{QStringLiteral("PDF 里没有页面")};
            if (pages > kMaxPages)
                return Failure{QStringLiteral("PDF 的页数超过 %1 页").arg(kMaxPages)};
            const QList<PixelSize> images = scanformat::pdfImageSizes(read, size);
            for (int i = 0; i < pages; ++i) {
                const std::unique_ptr<poppler::page> page(d->pdf->create_page(i));
                // A page that cannot be loaded gets an empty box and with it the fallback
                // resolution; its failure is told when page is called for it.
                const poppler::rectf box = page ? page->page_rect() : poppler::rectf();
                d->pdfDpi.append(pageDpi(images, pages, i, box.width(), box.height()));
            }
            break;
        }
    }
    return std::unique_ptr<ScanSource>(new ScanSource(std::move(d)));
}

int ScanSource::pageCount() const {
    return d->pageCount();
}

// For a PDF, an index out of range gives 0 as well, by the default of value.
double ScanSource::renderDpi(int index) const {
    return d->kind == Kind::Pdf ? d->pdfDpi.value(index) : 0;
}

Result<cv::Mat> ScanSource::page(int index) {
    if (index < 0 || index >= pageCount()) return unreadable();
    switch (d->kind) {
        case Kind::Png:
        case Kind::Jpeg: {
            // Taken out of the object, so the encoded bytes are freed when this call ends; a
            // second call finds none and fails as unreadable.
            const QByteArray bytes = std::exchange(d->image, {});
            return guarded([&bytes] {
                return cv::imdecode(cv::Mat(1, int(bytes.size()), CV_8U, (void*)bytes.constData()),
                                    cv::IMREAD_GRAYSCALE);
            });
        }
        case Kind::Tiff: {
            const PixelSize size = d->tiffPages.at(index);
            if (size.pixels() > kMaxPixels) return tooLarge(size.width, size.height);
            const std::string name = d->fdPath().toStdString();
            return guarded([&] {
                std::vector<cv::Mat> pages;
                // Reads the one page at index; if none comes back, the empty matrix returned below
                // becomes a failure in guarded.
                cv::imreadmulti(name, pages, index, 1, cv::IMREAD_GRAYSCALE);
                return pages.empty() ? cv::Mat() : pages.front();
            });
        }
        case Kind::Pdf: {
            const std::unique_ptr<poppler::page> page(d->pdf->create_page(index));
            if (!page) return Failure{QStringLiteral("无法读取 PDF 的这一页")};
            const double dpi = d->pdfDpi.at(index);
            const poppler::rectf box = page->page_rect();
            // 595 × 842 points at 300 dpi become 2479 × 3508 pixels.
            const qint64 width = std::llround(box.width() / 72 * dpi);
            const qint64 height = std::llround(box.height() / 72 * dpi);
            if (width <= 0 || height <= 0) return Failure{QStringLiteral("PDF 的这一页没有大小")};
            if (width * height > kMaxPixels)
                return Failure{QStringLiteral("页面太大：按 %1 dpi 渲染为 %2 × %3 像素，%4")
                                   .arg(dpi, 0, 'f', 0)
                                   .arg(width)
                                   .arg(height)
                                   .arg(pixelLimitText())};
            return guarded([&] {
                poppler::page_renderer renderer;
                renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
                renderer.set_image_format(poppler::image::format_gray8);
                poppler::image image = renderer.render_page(page.get(), dpi, dpi);
                if (!image.is_valid()) return cv::Mat();
                // The matrix is laid over poppler's buffer with its row length, padding included;
                // clone copies the pixels before image is destroyed at the end of the lambda.
                return cv::Mat(image.height(), image.width(), CV_8U, image.data(),
                               size_t(image.bytes_per_row()))
                    .clone();
            });
        }
        case Kind::Unknown:
            break;
    }
    return unreadable();
}
