#include "PageMarks.h"

#include "PageCode.h"
#include "PageFooter.h"
#include "SvgWriter.h"

#include <QHash>

#include <qrencode.h>

#include <algorithm>
#include <memory>

namespace pagemarks {

namespace {

constexpr double mm(double v) {
    return v * kPxPerMm;
}

struct QrDeleter {
    void operator()(QRcode* c) const { QRcode_free(c); }
};
using QrCode = std::unique_ptr<QRcode, QrDeleter>;

// Medium error correction: a smudge or a fold may take up to 15 % of the symbol.
QrCode encode(const QByteArray& text, int version) {
    return QrCode(QRcode_encodeString(text.constData(), version, QR_ECLEVEL_M, QR_MODE_8, 1));
}

// Every page's code has the version of the longest one, so the code is the same size on
// every page and layout.json can give one place for all.
int codeVersion(const QString& uid, int pageCount) {
    const QByteArray longest =
        wire::pageCodeText({uid, QStringLiteral("FFFFFFFF"), pageCount, pageCount});
    // Every page of a template asks again; encoding a symbol just to learn its size is the
    // dearest part of placing the marks.
    thread_local QHash<QByteArray, int> known;
    if (const auto it = known.constFind(longest); it != known.cend()) return *it;
    const QrCode c = encode(longest, 0);
    const int version = c ? c->version : 0;
    if (known.size() > 64) known.clear();
    known.insert(longest, version);
    return version;
}

bool clear(const QRectF& r, const QList<QRectF>& occupied) {
    for (const QRectF& o : occupied)
        if (r.intersects(o)) return false;
    return true;
}

bool insidePrintable(const QRectF& r, double w, double h) {
    const double e = mm(kEdgeMm) - 1e-6;
    return r.left() >= e && r.top() >= e && r.right() <= w - e && r.bottom() <= h - e;
}

// The first place along the margins, top edge first, where a symbol of side s with its quiet
// zone q touches nothing occupied; a null rect when there is none.
QRectF placeCode(double s, double q, double w, double h, const QList<QRectF>& occupied) {
    const double e = mm(kEdgeMm), step = mm(1);
    const auto fits = [&](const QRectF& r) {
        return insidePrintable(r, w, h) && clear(r.adjusted(-q, -q, q, q), occupied);
    };
    for (double x = e; x + s <= w - e; x += step)
        if (const QRectF r(x, e, s, s); fits(r)) return r;
    for (double y = e; y + s <= h - e; y += step)
        if (const QRectF r(w - e - s, y, s, s); fits(r)) return r;
    for (double y = e; y + s <= h - e; y += step)
        if (const QRectF r(e, y, s, s); fits(r)) return r;
    for (double x = e; x + s <= w - e; x += step)
        if (const QRectF r(x, h - e - s, s, s); fits(r)) return r;
    return {};
}

void appendRect(QByteArray& d, double x, double y, double w, double h) {
    using svg::appendNumber;
    d.append('M');
    appendNumber(d, x);
    d.append(' ');
    appendNumber(d, y);
    d.append('H');
    appendNumber(d, x + w);
    d.append('V');
    appendNumber(d, y + h);
    d.append('H');
    appendNumber(d, x);
    d.append('z');
}

}  // namespace

QList<QRectF> occupiedAreas(const TemplateParams& p, const PageLayout& l) {
    // The grid is regular: the first and the last block of a full page bound them all.
    QRectF blocks;
    for (int i : {0, l.cellsPerPage() - 1}) {
        const QRectF f = l.frameRect(i);
        blocks |= f;
        if (p.TipSize <= 0) continue;
        blocks |= l.hintRect(i);
        // The hint text moves with its offsets, possibly out of its strip.
        if (l.rules.version != LayoutVersion::Original) {
            blocks |= l.hintInk(i);
            continue;
        }
        // Original layouts took a CJK character for about 1 em square.
        const double s = p.TipSize;
        const QPointF t = l.hintAnchor(i);
        blocks |= QRectF(t.x() - s / 2, t.y() - s / 2, s, s);
        if (p.GlyphConfirmBoxVisible) blocks |= l.confirmBox(i);
    }
    // Half the widest line beyond the geometry.
    const double line = std::max({double(p.OutFrameWidth), double(p.InFrameWidth), 0.5}) / 2;
    QList<QRectF> out{blocks.adjusted(-line, -line, line, line)};
    const FooterBand footer = footerBand(p, l);
    if (footer.size > 0)
        out.append(
            QRectF(l.content.left(), footer.top, l.content.width(), l.pageHeight - footer.top));
    return out;
}

PageMarks planPageMarks(const TemplateParams& p, const PageLayout& l) {
    PageMarks m;
    const double w = l.pageWidth, h = l.pageHeight;
    QList<QRectF> occupied = occupiedAreas(p, l);

    const double c = mm(kMarkCentreMm), d = mm(kMarkDiameterMm);
    m.marks = {QPointF(c, c), QPointF(w - c, c), QPointF(w - c, h - c), QPointF(c, h - c)};
    m.markDiameter = d;
    const double reach = d / 2 + mm(kMarkClearanceMm);
    for (const QPointF& at : m.marks) {
        const QRectF zone(at.x() - reach, at.y() - reach, 2 * reach, 2 * reach);
        if (!clear(zone, occupied)) {
            m.missingReason = QStringLiteral("页边距不足，放不下四角的定位标记");
            return m;
        }
    }
    for (const QPointF& at : m.marks) occupied.append(QRectF(at.x() - d / 2, at.y() - d / 2, d, d));

    const int version = codeVersion(p.Uid, l.pageCount);
    if (version <= 0) {
        m.missingReason = QStringLiteral("页码二维码无法生成");
        return m;
    }
    const int modules = 17 + 4 * version;
    for (double moduleMm : kModuleSizesMm) {
        const double module = mm(moduleMm);
        const QRectF at = placeCode(modules * module, kQuietModules * module, w, h, occupied);
        if (at.isNull()) continue;
        m.present = true;
        m.code = at;
        m.codeModules = modules;
        m.moduleSize = module;
        return m;
    }
    m.missingReason = QStringLiteral("页边距不足，放不下页码二维码");
    return m;
}

QByteArray marksSvg(const PageMarks& marks, const QString& uid, const QString& revision, int page,
                    int pageCount) {
    using svg::appendNumber;
    if (!marks.present) return {};
    QByteArray out;
    QByteArray d;
    const double r = marks.markDiameter / 2;
    for (const QPointF& at : marks.marks) {
        d.append('M');
        appendNumber(d, at.x() + r);
        d.append(' ');
        appendNumber(d, at.y());
        for (double dx : {-2 * r, 2 * r}) {
            d.append('a');
            appendNumber(d, r);
            d.append(' ');
            appendNumber(d, r);
            d.append(" 0 1 0 ");
            appendNumber(d, dx);
            d.append(" 0");
        }
        d.append('z');
    }
    out.append("<path class=\"registration\" fill=\"#000000\" d=\"" + d + "\"/>\n");

    const int version = (marks.codeModules - 17) / 4;
    const QrCode code = encode(wire::pageCodeText({uid, revision, page + 1, pageCount}), version);
    if (!code || code->width != marks.codeModules) return out;
    // One sub-path per run of dark modules in a row.
    QByteArray q;
    const double m = marks.moduleSize;
    for (int row = 0; row < code->width; ++row) {
        const unsigned char* cells = code->data + row * code->width;
        for (int col = 0; col < code->width;) {
            if (!(cells[col] & 1)) {
                ++col;
                continue;
            }
            int end = col;
            while (end < code->width && (cells[end] & 1)) ++end;
            appendRect(q, marks.code.x() + col * m, marks.code.y() + row * m, (end - col) * m, m);
            col = end;
        }
    }
    out.append("<path class=\"pagecode\" fill=\"#000000\" shape-rendering=\"crispEdges\" d=\"" + q +
               "\"/>\n");
    return out;
}

}  // namespace pagemarks
