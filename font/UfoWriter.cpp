/*
 * Writes traced glyphs out as a UFO 3 font folder: a GLIF file per character, the property lists
 * and a features file with a BASE table. writeUfo checks the name, the folder and the coordinates
 * before it creates anything, then sorts the glyphs and measures their ink, because the font
 * info's metrics and the baselines both come from that measurement. Glyph files go out first while
 * the contents list and glyph order grow with them, so those lists are written only once the
 * glyphs are in place. The first failure ends the run.
 */
#include "UfoWriter.h"

#include "LayoutFile.h"
#include "SystemErrorText.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace font {

namespace {

constexpr int kMaxFamilyLength = 31;
constexpr int kVerticalOrigin = kEmTop;
// The character face leaves out the few glyphs that reach furthest down or up.
constexpr double kFacePercentile = 0.05;

// Space to tilde, 0x20 to 0x7E; an empty string passes too.
bool isPrintableAscii(const QString& s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u' ' && c < u'\x7f'; });
}

QByteArray xmlText(const QString& s) {
    return s.toHtmlEscaped().toUtf8();
}

// A plist of the few value kinds the UFO files need, written by hand: thousands of glyphs must
// write in about a second.
class Plist {
public:
    // Each open needs its close from the caller, as nothing here checks nesting. Strings are
    // escaped, but keys and tags go out as they are and must hold no markup characters.
    Plist() {
        m_out.append(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n");
    }
    void open(const char* tag) { m_out.append('<').append(tag).append(">\n"); }
    void close(const char* tag) { m_out.append("</").append(tag).append(">\n"); }
    void key(const char* k) { m_out.append("<key>").append(k).append("</key>\n"); }
    void string(const QString& s) {
        m_out.append("<string>").append(xmlText(s)).append("</string>\n");
    }
    void integer(qint64 v) {
        m_out.append("<integer>").append(QByteArray::number(v)).append("</integer>\n");
    }
    void integers(const QList<int>& values) {
        open("array");
        for (int v : values) integer(v);
        close("array");
    }
    void entry(const char* k, const QString& s) {
        key(k);
        string(s);
    }
    void entry(const char* k, qint64 v) {
        key(k);
        integer(v);
    }
    // Appends the closing tag to the buffer itself, so it may be called once only, after the last
    // entry.
    QByteArray finish() {
        m_out.append("</plist>\n");
        return m_out;
    }

private:
    QByteArray m_out;
};

// NewOnly makes an existing file an error, so two glyphs that came to the same file name would
// stop the export instead of one replacing the other. The flush matters because QFile buffers:
// without it a full disk could show only when the file closes, where nobody looks at the result.
Result<void> writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly) || f.write(bytes) != bytes.size() ||
        !f.flush())
        return Failure{QStringLiteral("无法写入 %1：%2")
                           .arg(QDir::toNativeSeparators(path), SystemErrorText::fromFile(f))};
    return {};
}

struct Box {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// Of every point, control points included: a little larger than the curves, never smaller.
Box boxOf(const Glyph& glyph) {
    // Starts inside out so that the first point sets all four sides. A glyph without contours
    // would come back that way, which is why measureInk skips those first.
    Box b{1e9, 1e9, -1e9, -1e9};
    const auto add = [&](const Point& p) {
        b.xMin = std::min(b.xMin, p.x);
        b.yMin = std::min(b.yMin, p.y);
        b.xMax = std::max(b.xMax, p.x);
        b.yMax = std::max(b.yMax, p.y);
    };
    for (const Contour& c : glyph.contours) {
        add(c.start);
        for (const Segment& s : c.segments) {
            if (s.kind == Segment::Curve) {
                add(s.c1);
                add(s.c2);
            }
            add(s.end);
        }
    }
    return b;
}

// Control points count only for curves; a line's are never written.
bool isFinite(const Glyph& glyph) {
    const auto finite = [](const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y); };
    for (const Contour& c : glyph.contours) {
        if (!finite(c.start)) return false;
        for (const Segment& s : c.segments)
            if (!finite(s.end) || (s.kind == Segment::Curve && (!finite(s.c1) || !finite(s.c2))))
                return false;
    }
    return true;
}

// A null type leaves the attribute out, which in GLIF marks an off-curve control point.
void appendPoint(QByteArray& out, const Point& p, const char* type) {
    out.append("<point x=\"");
    wire::appendHundredths(out, p.x);
    out.append("\" y=\"");
    wire::appendHundredths(out, p.y);
    out.append('"');
    if (type) out.append(" type=\"").append(type).append('"');
    out.append("/>\n");
}

// Tells whether a contour returns to its start within half a hundredth of a unit: 100.004 and 100
// are the same place, 100.01 and 100 are not. Traced contours end on their start exactly.
bool samePlace(const Point& a, const Point& b) {
    return std::abs(a.x - b.x) < 0.005 && std::abs(a.y - b.y) < 0.005;
}

void appendContour(QByteArray& out, const Contour& contour) {
    if (contour.segments.isEmpty()) return;
    out.append("<contour>\n");
    // A GLIF contour is a ring: each on-curve point's type says how the segment arriving at it
    // is drawn. When the last segment comes back to the start, its end is the start point;
    // otherwise a closing line arrives at the start.
    const bool closes = samePlace(contour.segments.last().end, contour.start);
    if (!closes) appendPoint(out, contour.start, "line");
    // Control points must come just before the on-curve point they lead to. A closed contour may
    // therefore begin with the control points of its first curve, whose starting point is the last
    // one in the ring. A square of four lines gives four points, not five.
    for (const Segment& s : contour.segments) {
        if (s.kind == Segment::Curve) {
            appendPoint(out, s.c1, nullptr);
            appendPoint(out, s.c2, nullptr);
            appendPoint(out, s.end, "curve");
        } else {
            appendPoint(out, s.end, "line");
        }
    }
    out.append("</contour>\n");
}

QByteArray glif(const QString& name, char32_t character, const QList<Contour>& contours) {
    QByteArray out;
    // Only a guess at the size, to spare regrowing the buffer; longer outlines still fit.
    out.reserve(160 + contours.size() * 600);
    out.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<glyph name=\"")
        .append(name.toLatin1())
        .append("\" format=\"2\">\n");
    // Every glyph is one em wide and one em high. With the vertical origin at 880, the vertical
    // advance of 1000 runs down to -120, which is exactly the ideographic em box.
    out.append("<advance width=\"1000\" height=\"1000\"/>\n");
    // Zero stands for a glyph no character maps to, here .notdef.
    if (character)
        out.append("<unicode hex=\"")
            .append(wire::codePointCode(character).toLatin1())
            .append("\"/>\n");
    out.append("<outline>\n");
    for (const Contour& c : contours) appendContour(out, c);
    out.append("</outline>\n<lib>\n<dict>\n<key>public.verticalOrigin</key>\n<integer>")
        .append(QByteArray::number(kVerticalOrigin))
        .append("</integer>\n</dict>\n</lib>\n</glyph>\n");
    return out;
}

// The customary empty box of a missing glyph, inside the ideographic em box.
QList<Contour> notdefContours() {
    // The outer corners run anticlockwise and the counter's clockwise; the opposite directions
    // make the inner box a hole under the nonzero fill rule. Each list ends on the start point, so
    // the contour closes. The frame comes out 50 units thick on all four sides.
    const auto rect = [](double x0, double y0, double x1, double y1, bool counter) {
        Contour c;
        c.start = {x0, y0};
        const QList<Point> corners = counter ? QList<Point>{{x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}}
                                             : QList<Point>{{x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
        for (const Point& p : corners) c.segments.append({Segment::Line, {}, {}, p});
        return c;
    };
    return {rect(100, -50, 900, 810, false), rect(150, 0, 850, 760, true)};
}

QByteArray fontInfo(const QString& family, const FontNames& names, const InkMetrics& ink) {
    const QString regular = QStringLiteral("Regular");
    // The CFF table keeps its names in ASCII and takes them from the family fields; the name
    // table gets the family as written from the records below, in English and in Chinese.
    QString psFamily = postScriptName(family);
    // Takes off "-Regular", the eight characters postScriptName always ends with.
    psFamily.chop(regular.size() + 1);
    const QString asciiFamily = isPrintableAscii(family) ? family : psFamily;
    Plist p;
    p.open("dict");
    p.entry("familyName", asciiFamily);
    p.entry("styleName", regular);
    p.entry("styleMapFamilyName", asciiFamily);
    p.entry("styleMapStyleName", QStringLiteral("regular"));
    p.entry("versionMajor", names.versionMajor);
    p.entry("versionMinor", names.versionMinor);
    p.entry("unitsPerEm", kUnitsPerEm);
    p.entry("ascender", kEmTop);
    p.entry("descender", kEmBottom);
    p.entry("postscriptFontName", postScriptName(family));
    p.entry("postscriptFullName", asciiFamily + u' ' + regular);
    // The minor version is padded to three digits: 1 and 5 give "Version 1.005".
    p.entry("openTypeNameVersion", QStringLiteral("Version %1.%2")
                                       .arg(names.versionMajor)
                                       .arg(names.versionMinor, 3, 10, QChar(u'0')));
    // Line spacing from the typographic metrics, which are the em box; the ascent and descent
    // of hhea and OS/2 win only keep every glyph from being clipped.
    p.entry("openTypeOS2TypoAscender", kEmTop);
    p.entry("openTypeOS2TypoDescender", kEmBottom);
    p.entry("openTypeOS2TypoLineGap", 0);
    p.key("openTypeOS2Selection");
    p.integers({7});  // USE_TYPO_METRICS
    p.entry("openTypeOS2WinAscent", std::max(kEmTop, ink.yMax));
    // The win descent is measured downwards as a positive number, while hhea keeps the sign. Ink
    // down to -150 gives 150 here and -150 there; ink that stops at -100 still gives 120 and -120,
    // as the em box is the least.
    p.entry("openTypeOS2WinDescent", std::max(-kEmBottom, -ink.yMin));
    p.entry("openTypeHheaAscender", std::max(kEmTop, ink.yMax));
    p.entry("openTypeHheaDescender", std::min(kEmBottom, ink.yMin));
    p.entry("openTypeHheaLineGap", 0);
    p.key("openTypeOS2CodePageRanges");
    p.integers({18});  // cp936, simplified Chinese
    // The studio's own writing: installable, so that documents can embed it.
    p.key("openTypeOS2Type");
    p.integers({});
    // Vertical text is set on the middle of the column, so the em is split evenly to either side.
    p.entry("openTypeVheaVertTypoAscender", 500);
    p.entry("openTypeVheaVertTypoDescender", -500);
    p.entry("openTypeVheaVertTypoLineGap", 0);
    p.key("openTypeNameRecords");
    p.open("array");
    const QString chinese = QStringLiteral("常规");
    const struct {
        int language, id;
        QString text;
    } records[] = {
        {0x0409, 1, family}, {0x0409, 2, regular}, {0x0409, 4, family + u' ' + regular},
        {0x0804, 1, family}, {0x0804, 2, chinese}, {0x0804, 4, family + u' ' + chinese},
    };
    for (const auto& r : records) {
        p.open("dict");
        p.entry("nameID", r.id);
        p.entry("platformID", 3);
        p.entry("encodingID", 1);
        p.entry("languageID", r.language);
        p.entry("string", r.text);
        p.close("dict");
    }
    p.close("array");
    p.close("dict");
    return p.finish();
}

QByteArray features(const InkMetrics& ink) {
    // One value for each tag in BaseTagList, in the same order: face bottom, face top, em bottom,
    // em top, and 0 for the roman baseline. Changing one list means changing the other. A font
    // with no drawn glyphs gets "-70 830 -120 880 0".
    const QByteArray values =
        QByteArray::number(ink.faceBottom) + ' ' + QByteArray::number(ink.faceTop) + ' ' +
        QByteArray::number(kEmBottom) + ' ' + QByteArray::number(kEmTop) + " 0";
    return "table BASE {\n"
           "  HorizAxis.BaseTagList icfb icft ideo idtp romn;\n"
           "  HorizAxis.BaseScriptList hani ideo " +
           values + ", latn romn " + values +
           ";\n"
           "} BASE;\n";
}

}  // namespace

// Returns the name without its outer spaces; use that result and not the argument, as writeUfo
// does.
Result<QString> checkFamilyName(const QString& family) {
    const QString name = family.trimmed();
    if (name.isEmpty()) return Failure{QStringLiteral("字体名称不能为空")};
    for (QChar c : name) {
        if (c.isSurrogate())
            return Failure{QStringLiteral("字体名称“%1”含有基本多文种平面以外的字符，"
                                          "字体的名称表放不下")
                               .arg(name)};
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph || category == QChar::Other_NotAssigned)
            return Failure{QStringLiteral("字体名称含有控制字符或未分配的字符（U+%1）")
                               .arg(wire::codePointCode(c.unicode()))};
    }
    // Surrogates are already refused, so each QChar counted here is one whole code point.
    if (name.size() > kMaxFamilyLength)
        return Failure{QStringLiteral("字体名称“%1”有 %2 个字符，最多 %3 个")
                           .arg(name)
                           .arg(name.size())
                           .arg(kMaxFamilyLength)};
    return name;
}

// Keeps the ASCII letters and digits: "My Hand 2" becomes "MyHand2-Regular". One character beyond
// ASCII, or nothing left to keep, switches to a name built from the first eight hex digits of the
// family's SHA-1, so the same family gets the same name on every export.
QString postScriptName(const QString& family) {
    QString base;
    bool ascii = true;
    for (QChar c : family) {
        if (c.unicode() >= 0x80) ascii = false;
        if (c.unicode() < 0x80 && c.isLetterOrNumber()) base.append(c);
    }
    if (!ascii || base.isEmpty())
        base =
            QStringLiteral("ScriboraDraft") +
            QString::fromLatin1(QCryptographicHash::hash(family.toUtf8(), QCryptographicHash::Sha1)
                                    .toHex()
                                    .left(8)
                                    .toUpper());
    return base + QStringLiteral("-Regular");
}

// By the usual glyph naming convention "uni" is followed by exactly four hex digits, so characters
// above U+FFFF take the "u" prefix.
QString glyphName(char32_t character) {
    return (character > 0xFFFF ? QStringLiteral("u") : QStringLiteral("uni")) +
           wire::codePointCode(character);
}

InkMetrics measureInk(const QList<Glyph>& glyphs) {
    QList<double> bottoms, tops;
    InkMetrics m;
    for (const Glyph& g : glyphs) {
        if (g.contours.isEmpty()) continue;
        const Box b = boxOf(g);
        bottoms.append(b.yMin);
        tops.append(b.yMax);
        // Rounded outwards so that the whole numbers still enclose the ink: -130.2 becomes -131
        // and 890.1 becomes 891.
        m.yMin = std::min(m.yMin, int(std::floor(b.yMin)));
        m.yMax = std::max(m.yMax, int(std::ceil(b.yMax)));
    }
    if (bottoms.isEmpty()) {
        m.faceBottom = kEmBottom + 50;
        m.faceTop = kEmTop - 50;
        return m;
    }
    std::sort(bottoms.begin(), bottoms.end());
    std::sort(tops.begin(), tops.end());
    // How many glyphs to pass over at each end, rounded to the nearest: 100 glyphs give 5, so the
    // sixth lowest bottom and sixth highest top are taken; 10 glyphs give 0, the outermost ones.
    const qsizetype rank = qsizetype(kFacePercentile * double(bottoms.size() - 1) + 0.5);
    // The bottom stops one unit short of the em's top, which leaves room for a face top at least
    // one unit above it and keeps the next clamp's limits in order.
    m.faceBottom = std::clamp(int(std::lround(bottoms.at(rank))), kEmBottom, kEmTop - 1);
    m.faceTop =
        std::clamp(int(std::lround(tops.at(tops.size() - 1 - rank))), m.faceBottom + 1, kEmTop);
    return m;
}

// dir must not exist yet. A failure after the folder is made leaves what was written so far, so
// another try needs a new path or the folder removed.
Result<void> writeUfo(const QString& dir, const QList<Glyph>& glyphs, const FontNames& names) {
    const Result<QString> family = checkFamilyName(names.family);
    if (!family.ok()) return family.asFailure();
    if (QFileInfo::exists(dir))
        return Failure{QStringLiteral("%1 已经存在").arg(QDir::toNativeSeparators(dir))};

    QList<Glyph> drawn;
    drawn.reserve(glyphs.size());
    for (const Glyph& g : glyphs) {
        if (g.contours.isEmpty()) continue;
        // Checked before measuring, since turning a NaN or infinite bound into an int is
        // undefined.
        if (!isFinite(g))
            return Failure{QStringLiteral("%1 的轮廓有无效的坐标，写不出字体")
                               .arg(wire::codePointName(g.character))};
        drawn.append(g);
    }
    // Brings equal characters together, so the loop below finds a repeat by looking at the
    // previous one alone.
    std::sort(drawn.begin(), drawn.end(),
              [](const Glyph& a, const Glyph& b) { return a.character < b.character; });
    const InkMetrics ink = measureInk(drawn);
    if (!QDir().mkpath(dir + QStringLiteral("/glyphs")))
        return Failure{QStringLiteral("无法建立文件夹 %1").arg(QDir::toNativeSeparators(dir))};

    Plist contents, order;
    contents.open("dict");
    order.open("dict");
    order.key("public.glyphOrder");
    order.open("array");
    const auto add = [&](const QString& name, char32_t character,
                         const QList<Contour>& contours) -> Result<void> {
        // A leading dot would hide the file on Unix systems: .notdef is stored as _notdef.glif,
        // and contents.plist ties the two names together.
        const QString file =
            (name.startsWith(u'.') ? u'_' + name.mid(1) : name) + QStringLiteral(".glif");
        contents.entry(name.toLatin1().constData(), file);
        order.string(name);
        return writeFile(dir + QStringLiteral("/glyphs/") + file, glif(name, character, contours));
    };
    // Goes first because glyph 0 of an OpenType font must be .notdef, and the glyph order follows
    // the order of these calls.
    if (const Result<void> r = add(QStringLiteral(".notdef"), 0, notdefContours()); !r.ok())
        return r;
    char32_t previous = 0;
    for (const Glyph& g : drawn) {
        // One drawing per character: the cmap maps each character once.
        if (g.character == previous || g.character == 0) continue;
        previous = g.character;
        if (const Result<void> r = add(glyphName(g.character), g.character, g.contours); !r.ok())
            return r;
    }
    contents.close("dict");
    order.close("array");
    order.close("dict");

    Plist meta;
    meta.open("dict");
    meta.entry("creator", QStringLiteral("com.scribora.font"));
    meta.entry("formatVersion", 3);
    meta.close("dict");
    Plist layers;
    // An array of pairs, layer name and then its folder; this font has the one default layer.
    layers.open("array");
    layers.open("array");
    layers.string(QStringLiteral("public.default"));
    layers.string(QStringLiteral("glyphs"));
    layers.close("array");
    layers.close("array");

    // The glyph lists are finished here, after the last add, and the trimmed family from the check
    // is used, not names.family.
    const std::pair<const char*, QByteArray> files[] = {
        {"metainfo.plist", meta.finish()},
        {"fontinfo.plist", fontInfo(*family, names, ink)},
        {"lib.plist", order.finish()},
        {"layercontents.plist", layers.finish()},
        {"glyphs/contents.plist", contents.finish()},
        {"features.fea", features(ink)},
    };
    for (const auto& [name, bytes] : files)
        if (const Result<void> r = writeFile(dir + u'/' + QLatin1String(name), bytes); !r.ok())
            return r;
    return {};
}

}  // namespace font
