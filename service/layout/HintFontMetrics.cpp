/*
 * Measures how far a set of characters reaches from a common anchor, in em, as the union of their
 * glyph boxes. Each distinct character is tried in the hint font, then in a fallback face found
 * through fontconfig, and finally counted as a missing-glyph box. All three paths widen the same
 * HintBox, which is rounded outward at the end. Faces are owned by unique_ptr and must be released
 * before the FreeType library that made them.
 */
#include "HintFontMetrics.h"

#include <QFile>
#include <QHash>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The family the pages name after the hint font's (render/PageRenderer.cpp).
constexpr const char* kFallbackFamily = "Noto Sans CJK SC";

struct LibraryDeleter {
    void operator()(FT_Library l) const { FT_Done_FreeType(l); }
};
struct FaceDeleter {
    void operator()(FT_Face f) const { FT_Done_Face(f); }
};
using Library = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryDeleter>;
using Face = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDeleter>;

// Face 0 is kept unless a later face carries the family name, so null means that face 0 could not
// be opened. A later face that fails to open is skipped.
Face openFace(FT_Library library, const QByteArray& path, const QString& family) {
    FT_Face first = nullptr;
    if (FT_New_Face(library, path.constData(), 0, &first) != 0) return nullptr;
    Face face(first);
    const FT_Long faces = face->num_faces;
    for (FT_Long i = 1; i < faces && !family.isEmpty(); ++i) {
        if (QString::fromUtf8(face->family_name).compare(family, Qt::CaseInsensitive) == 0) break;
        FT_Face next = nullptr;
        if (FT_New_Face(library, path.constData(), i, &next) != 0) continue;
        Face candidate(next);
        if (QString::fromUtf8(candidate->family_name).compare(family, Qt::CaseInsensitive) == 0)
            face = std::move(candidate);
    }
    return face;
}

// The fallback fonts, found through fontconfig as the renderer finds them.
class Fallbacks {
public:
    explicit Fallbacks(FT_Library library) : m_library(library) {}

    // A face with a glyph for u, or null.
    FT_Face faceFor(char32_t u) {
        for (const Face& f : m_faces)
            if (FT_Get_Char_Index(f.get(), u) != 0) return f.get();
        // Each search takes about a millisecond: a table of characters no font has stops
        // searching, and those left are measured as missing.
        if (++m_searches > kMaxSearches) return nullptr;
        const QByteArray file = matchFile(u);
        // A file is opened at most once, even if it failed or was rejected then; an empty name
        // means no font has u.
        if (file.isEmpty() || m_opened.contains(file)) return nullptr;
        m_opened.insert(file, true);
        Face face = openFace(m_library, file, QLatin1String(kFallbackFamily));
        if (!face || FT_Get_Char_Index(face.get(), u) == 0) return nullptr;
        m_faces.push_back(std::move(face));
        // The raw pointer stays valid as m_faces grows, since moving a unique_ptr does not move
        // the face it owns.
        return m_faces.back().get();
    }

private:
    static QByteArray matchFile(char32_t u) {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kFallbackFamily));
        FcCharSet* charset = FcCharSetCreate();
        FcCharSetAddChar(charset, u);
        FcPatternAddCharSet(pattern, FC_CHARSET, charset);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        QByteArray file;
        FcChar8* path = nullptr;
        FcCharSet* has = nullptr;
        // FcFontMatch returns the closest font even when it lacks u, so the match's own character
        // set decides.
        if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch &&
            FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch &&
            FcCharSetHasChar(has, u))
            file = QByteArray(reinterpret_cast<const char*>(path));
        // The path belongs to match, so it has to be copied into file before this.
        if (match) FcPatternDestroy(match);
        FcCharSetDestroy(charset);
        FcPatternDestroy(pattern);
        return file;
    }

    static constexpr int kMaxSearches = 500;
    FT_Library m_library;
    int m_searches = 0;
    std::vector<Face> m_faces;
    QHash<QByteArray, bool> m_opened;
};

void include(HintBox& box, double above, double below, double left, double right) {
    box.above = std::max(box.above, above);
    box.below = std::max(box.below, below);
    box.left = std::max(box.left, left);
    box.right = std::max(box.right, right);
}

// Ink and advance of u's glyph in face, in em around the middle of its advance.
bool measureGlyph(FT_Face face, char32_t u, HintBox& box) {
    const FT_UInt glyph = FT_Get_Char_Index(face, u);
    // Unscaled loading gives metrics in font units, so no size has to be set on the face.
    if (glyph == 0 || FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0)
        return false;
    const double em = face->units_per_EM > 0 ? face->units_per_EM : 1000;
    const FT_Glyph_Metrics& m = face->glyph->metrics;
    // With an advance of 1000, a bearing of 50 and a width of 1000, ink reaches 450 left and 550
    // right of the middle; at 1000 units per em the box needs 0.5 and 0.55.
    const double half = m.horiAdvance / 2.0;
    const double inkLeft = m.width > 0 ? half - m.horiBearingX : 0;
    const double inkRight = m.width > 0 ? m.horiBearingX + m.width - half : 0;
    const double above = m.height > 0 ? m.horiBearingY : 0;
    const double below = m.height > 0 ? m.height - m.horiBearingY : 0;
    include(box, above / em, below / em, std::max(half, inkLeft) / em,
            std::max(half, inkRight) / em);
    return true;
}

// A glyph no font has is drawn as a box about the size of the font's line and one em wide.
void includeMissing(FT_Face face, HintBox& box) {
    const double em = face && face->units_per_EM > 0 ? face->units_per_EM : 1000;
    const double ascender = face ? face->ascender / em : 1.0;
    // FreeType's descender is normally negative below the baseline, hence the sign change.
    const double descender = face ? -face->descender / em : 0.25;
    include(box, std::max(ascender, 1.0), std::max(descender, 0.25), 0.5, 0.5);
}

double outward(double em) {
    // The small slack stops rounding error from pushing an exact multiple up a step. For example,
    // 0.88 em is 901.12 steps and becomes 902/1024.
    return std::ceil(em * 1024 - 1e-9) / 1024;
}

}  // namespace

HintBox measureHintBox(const QString& fontFile, const QString& family,
                       const QList<char32_t>& characters) {
    HintBox box;
    FT_Library raw = nullptr;
    if (FT_Init_FreeType(&raw) != 0) {
        includeMissing(nullptr, box);
        return box;
    }
    // Declared before the faces so that it is destroyed after them; FT_Done_FreeType would
    // otherwise free faces still owned here.
    const Library library(raw);
    const Face hintFace =
        fontFile.isEmpty() ? nullptr : openFace(raw, QFile::encodeName(fontFile), family);
    Fallbacks fallbacks(raw);
    QHash<char32_t, bool> seen;
    for (char32_t u : characters) {
        if (seen.contains(u)) continue;
        seen.insert(u, true);
        // A failed measurement leaves box untouched, so the next font can be tried.
        if (hintFace && measureGlyph(hintFace.get(), u, box)) continue;
        FT_Face fallback = fallbacks.faceFor(u);
        if (fallback && measureGlyph(fallback, u, box)) continue;
        includeMissing(hintFace ? hintFace.get() : fallback, box);
    }
    return HintBox{outward(box.above), outward(box.below), outward(box.left), outward(box.right)};
}
