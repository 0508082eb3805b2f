#pragma once

#include "render/TemplateSource.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QIODevice;
class StreamPipe;
class WorkerPool;

// Template PDFs made on workers and read, as they are made, through a device on the serving
// thread. A PDF holds its worker for as long as its reader takes it, which a slow client makes
// minutes: so the PDFs have workers of their own, at most maxAtOnce, and never keep the page
// renderers from the viewers.
class PdfExports {
public:
    explicit PdfExports(int maxAtOnce);
    // Closes every PDF still being made, then waits for the workers, which stop at once.
    ~PdfExports();
    PdfExports(const PdfExports&) = delete;
    PdfExports& operator=(const PdfExports&) = delete;

    bool mayStart() const;
    // PDFs being made or sent.
    int running() const;
    // Runs on the worker before each PDF: lets a test hold them.
    void setGate(std::function<void()> gate);

    // Starts making source's PDF; the open device to read it from, owned by the caller, whose
    // going stops the making. hintFontFile: the file of the font the record names for hints.
    // The device ends without atEnd() when the PDF cannot be finished.
    QIODevice* start(TemplateSource source, const std::optional<QString>& hintFontFile);

private:
    std::unique_ptr<WorkerPool> m_workers;
    QList<std::weak_ptr<StreamPipe>> m_pipes;
};

// The Content-Disposition of a download named after title: the UTF-8 name (RFC 5987) and a
// plain ASCII one for clients that do not read it. ".pdf" is added.
QByteArray pdfAttachmentHeader(const QString& title);
