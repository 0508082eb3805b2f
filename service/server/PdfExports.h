#pragma once

#include "render/TemplateSource.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QIODevice;
class StreamPipe;
class WorkerPool;

// Template PDFs made on the render workers and read, as they are made, through a device on the
// serving thread. Each holds a worker for as long as its reader takes it, so at most maxAtOnce
// are made at a time.
class PdfExports {
public:
    PdfExports(WorkerPool& workers, int maxAtOnce);
    // Closes every PDF still being made: no worker is left waiting for a reader.
    ~PdfExports();
    PdfExports(const PdfExports&) = delete;
    PdfExports& operator=(const PdfExports&) = delete;

    bool mayStart() const;
    int running() const { return m_state->running; }

    // Starts making source's PDF; the open device to read it from, owned by the caller, whose
    // going stops the making. hintFontFile: the file of the font the record names for hints.
    // The device ends without atEnd() when the PDF cannot be finished.
    QIODevice* start(TemplateSource source, const std::optional<QString>& hintFontFile);

private:
    struct State {
        int running = 0;
        QList<std::weak_ptr<StreamPipe>> pipes;
    };
    WorkerPool& m_workers;
    int m_maxAtOnce;
    std::shared_ptr<State> m_state;  // shared with the deliveries, which may come after this
};

// The Content-Disposition of a download named after title: the UTF-8 name (RFC 5987) and a
// plain ASCII one for clients that do not read it. ".pdf" is added.
QByteArray pdfAttachmentHeader(const QString& title);
