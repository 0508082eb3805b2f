#include "PdfStreamWatch.h"

namespace {

// Enough for "/Type /Page" with some white space between, and for the end mark with the
// line ends and padding writers put after it.
constexpr qsizetype kTailBytes = 1024;

bool isPdfSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool isNameChar(char c) {
    return !isPdfSpace(c) && c != '/' && c != '<' && c != '>' && c != '[' && c != ']' && c != '(' &&
           c != ')' && c != '{' && c != '}' && c != '%';
}

// Page markers in text whose bytes from newFrom on are new: each marker is counted when the
// byte after it (which tells "/Page" from "/Pages") is new, so exactly once.
int countPageMarkers(QByteArrayView text, qsizetype newFrom) {
    static constexpr QByteArrayView kPage{"/Page"};
    static constexpr QByteArrayView kType{"/Type"};
    int n = 0;
    for (qsizetype at = text.indexOf(kPage); at >= 0; at = text.indexOf(kPage, at + 1)) {
        const qsizetype next = at + kPage.size();
        if (next < newFrom || next >= text.size() || isNameChar(text.at(next))) continue;
        qsizetype before = at;
        while (before > 0 && isPdfSpace(text.at(before - 1))) --before;
        if (before >= kType.size() && text.sliced(before - kType.size(), kType.size()) == kType)
            ++n;
    }
    return n;
}

}  // namespace

void PdfStreamWatch::feed(QByteArrayView piece) {
    if (piece.isEmpty()) return;
    if (m_head.size() < kMagic.size())
        m_head.append(piece.first(qMin(piece.size(), kMagic.size() - m_head.size())));
    m_received += piece.size();
    const qsizetype newFrom = m_tail.size();
    m_tail.append(piece);
    m_pages += countPageMarkers(m_tail, newFrom);
    if (m_tail.size() > kTailBytes) m_tail.remove(0, m_tail.size() - kTailBytes);
}

std::optional<bool> PdfStreamWatch::startsAsPdf() const {
    if (m_head.size() < kMagic.size()) return std::nullopt;
    return m_head == kMagic;
}

bool PdfStreamWatch::endsAsPdf() const {
    return m_tail.contains("%%EOF");
}
