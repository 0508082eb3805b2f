/*
 * Builds the URLs of a template's page and its PDF from the address text, and looks up its paper
 * size. Both URLs pass through one byte-wise encoder before Qt parses them in strict mode, and a
 * text that forms no URL ends as an invalid QUrl.
 */
#include "TemplatePage.h"

#include "PaperSizes.h"
#include "TemplatePaths.h"

#include <utility>

namespace TemplateForm {

namespace {

bool staysInQuery(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '-':
        case '.':
        case '_':
        case '~':  // unreserved
        case '!':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':  // sub-delims
        case '*':
        case '+':
        case ',':
        case ';':
        case '=':
        case ':':
        case '@':
        case '/':
        case '?':
            return true;
        default:
            return false;
    }
}

}  // namespace

QByteArray encodeForQuery(const QString& text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() * 3);
    for (const char ch : utf8) {
        // Plain char may be signed; without the cast a byte such as 0xE4 could be negative and
        // index outside the hex table.
        const auto c = static_cast<unsigned char>(ch);
        if (staysInQuery(c)) {
            out.append(ch);
        } else {
            // One byte becomes three characters: "中" is E4 B8 AD in UTF-8 and gives "%E4%B8%AD".
            out.append('%');
            out.append(hex[c >> 4]);
            out.append(hex[c & 0xF]);
        }
    }
    return out;
}

QUrl templatePageUrl(const QString& address) {
    const QByteArray encoded = encodeForQuery(address);
    if (encoded.isEmpty()) return {};
    const QUrl url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

QUrl templatePdfUrl(const QString& address) {
    // Without this test the empty address would turn into "/" plus the file name and no longer
    // count as empty.
    if (address.isEmpty()) return {};
    const QString folder = address.endsWith(u'/') ? address : address + u'/';
    return templatePageUrl(folder + wire::templatePath::kPdfFile);
}

std::optional<QSizeF> paperSizePt(qint64 paperSizeTag, qint64 paperDirectionTag) {
    return wire::pageSize(paperSizeTag, paperDirectionTag);
}

}  // namespace TemplateForm
