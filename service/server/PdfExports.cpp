/*
 * Streams each template PDF from a worker to whoever reads the returned device, with a shared
 * StreamPipe between them. The job writes blocks into the pipe while the device reads from the
 * other end; closing the pipe stops the writing, and finish() tells the reader whether the PDF is
 * whole. The class itself keeps only weak references to the pipes, used at shutdown.
 */
#include "PdfExports.h"

#include "StreamPipe.h"
#include "WorkerPool.h"
#include "render/PdfFonts.h"
#include "render/TemplatePdf.h"

PdfExports::PdfExports(int maxAtOnce) : m_workers(std::make_unique<WorkerPool>(maxAtOnce, 0)) {}

PdfExports::~PdfExports() {
    // The pipes are closed before the pool goes: a job still held up by its reader would otherwise
    // hold up the shutdown too.
    for (const std::weak_ptr<StreamPipe>& weak : m_pipes)
        if (const std::shared_ptr<StreamPipe> pipe = weak.lock()) pipe->close();
    m_workers.reset();
}

int PdfExports::running() const {
    return m_workers->outstanding();
}

bool PdfExports::mayStart() const {
    return !m_workers->full();
}

void PdfExports::setGate(std::function<void()> gate) {
    m_workers->setGate(std::move(gate));
}

QIODevice* PdfExports::start(TemplateSource source, const std::optional<QString>& hintFontFile) {
    auto pipe = std::make_shared<StreamPipe>();
    auto* device = new StreamPipeDevice(pipe);
    // The job shares ownership of the pipe, so its writes have a target even after the device has
    // been deleted.
    const bool started = m_workers->submit<bool>(
        [pipe, source = std::move(source), hintFontFile] {
            QString family;
            if (hintFontFile)
                family = pdffonts::familyOf(*hintFontFile, source.params.TipFontName)
                             .value_or(QString());
            const Result<void> made = writeTemplatePdf(
                source, family,
                [&pipe](const char* data, qint64 size) { return pipe->write(data, size); });
            // A failure after the pipe was closed only means that the reader left or the service
            // is stopping, so it is not logged.
            if (!made.ok() && !pipe->isClosed())
                qWarning("scribora-service: PDF of template %s: %s", qPrintable(source.params.Uid),
                         qPrintable(made.error()));
            pipe->finish(made.ok());
            return made.ok();
        },
        [](bool) {});
    // No job will run to end the pipe, so it is ended here; the caller still gets a device, one
    // that reports failure.
    if (!started) {
        pipe->finish(false);
        return device;
    }
    m_pipes.removeIf([](const std::weak_ptr<StreamPipe>& p) { return p.expired(); });
    m_pipes.append(pipe);
    return device;
}

QByteArray pdfAttachmentHeader(const QString& title) {
    // Path separators and controls make no part of a file name.
    QString name;
    for (const QChar c : title)
        name += (c.category() == QChar::Other_Control || c == u'/' || c == u'\\') ? u'_' : c;
    name = name.trimmed();
    if (name.isEmpty()) name = QStringLiteral("template");
    QByteArray ascii;
    // Quotes are among the characters dropped, so the quoted name cannot end early. "字帖 A-1"
    // becomes "A-1", and a title with no usable character becomes "template".
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 0x80 && (c.isLetterOrNumber() || QByteArray(" -_.()").contains(char(u))))
            ascii += char(u);
    }
    ascii = ascii.simplified();
    if (ascii.isEmpty()) ascii = "template";
    return "attachment; filename=\"" + ascii + ".pdf\"; filename*=UTF-8''" +
           (name + QStringLiteral(".pdf")).toUtf8().toPercentEncoding("!#$&+^`|~");
}
