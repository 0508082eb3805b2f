#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace wire {

// What the QR code on every printed page says, so that a scanned sheet finds its template,
// revision and place again: "SCRIBORA:<uid>:<revision>:<page>/<page count>". A template uid
// (a lowercase UUID) is written as 32 uppercase hex digits, so the whole text stays in the QR
// alphanumeric set and the code small enough for a 15 mm margin.
struct PageCode {
    QString uid;
    QString revision;  // 8 uppercase hex digits
    int page = 0;      // 1-based
    int pageCount = 0;

    friend bool operator==(const PageCode&, const PageCode&) = default;
};

QByteArray pageCodeText(const PageCode& code);
// The code, or nothing when text is not a page code.
std::optional<PageCode> parsePageCode(const QByteArray& text);

}  // namespace wire
