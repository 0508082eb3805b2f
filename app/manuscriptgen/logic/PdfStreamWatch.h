#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

// Watches a PDF as it arrives, in pieces of any size: whether it begins as a PDF, whether it
// has come to its end mark, and how many page objects have passed. Page objects are counted
// where a writer leaves them readable ("/Type /Page"); one that packs its objects into
// compressed streams shows none, and the count stays 0.
class PdfStreamWatch {
public:
    void feed(QByteArrayView piece);

    // Unknown until five bytes are in.
    std::optional<bool> startsAsPdf() const;
    // The last bytes hold the end mark "%%EOF" (a cut-off file does not).
    bool endsAsPdf() const;
    int pages() const { return m_pages; }
    qint64 received() const { return m_received; }

    static constexpr QByteArrayView kMagic{"%PDF-"};

private:
    QByteArray m_head;
    // The last bytes seen: where a page marker split between two pieces is found, and where
    // the end mark is looked for.
    QByteArray m_tail;
    qint64 m_received = 0;
    int m_pages = 0;
};
