#include "PdfFonts.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QMutexLocker>

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <memory>

namespace {

struct KnownFace {
    QString path;
    int face = 0;
    QString family;
};

// One fontconfig configuration, never changed once published.
class Configuration {
public:
    explicit Configuration(FcConfig* config) : m_config(config) {}
    ~Configuration() { FcConfigDestroy(m_config); }
    Configuration(const Configuration&) = delete;
    Configuration& operator=(const Configuration&) = delete;
    FcConfig* config() const { return m_config; }

private:
    FcConfig* m_config;
};

struct Registry {
    QMutex mutex;
    QHash<QString, std::optional<QString>> familyByPath;  // nothing: fontconfig cannot read it
    QList<KnownFace> faces;
    int named = 0;                                 // families given so far
    std::shared_ptr<const Configuration> current;  // null until the first font file
};

Registry& registry() {
    static Registry r;
    return r;
}

// The configuration the renderer uses on this thread; kept alive while pango may use it.
thread_local std::shared_ptr<const Configuration> tl_used;

QList<QString> familiesOf(FcPattern* pattern) {
    QList<QString> out;
    FcChar8* family = nullptr;
    for (int n = 0; FcPatternGetString(pattern, FC_FAMILY, n, &family) == FcResultMatch; ++n)
        out.append(QString::fromUtf8(reinterpret_cast<const char*>(family)));
    return out;
}

// The face of the file to use, or -1 when fontconfig cannot read the file.
int chooseFace(const QByteArray& file, const QString& preferredFamily) {
    int count = 0;
    const auto* name = reinterpret_cast<const FcChar8*>(file.constData());
    FcPattern* first = FcFreeTypeQuery(name, 0, nullptr, &count);
    if (!first) return -1;
    FcPatternDestroy(first);
    for (int face = 0; face < count; ++face) {
        FcPattern* pattern = FcFreeTypeQuery(name, face, nullptr, nullptr);
        if (!pattern) continue;
        const QList<QString> families = familiesOf(pattern);
        FcPatternDestroy(pattern);
        for (const QString& family : families)
            if (family.compare(preferredFamily, Qt::CaseInsensitive) == 0) return face;
    }
    return 0;
}

QByteArray xmlEscaped(const QString& text) {
    return text.toHtmlEscaped().toUtf8();
}

// While fontconfig scans the face, its families become the one family given to it.
QByteArray renameRule(const KnownFace& face) {
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
           "<fontconfig><match target=\"scan\">"
           "<test name=\"file\"><string>" +
           xmlEscaped(face.path) + "</string></test><test name=\"index\"><int>" +
           QByteArray::number(face.face) +
           "</int></test><edit name=\"family\" mode=\"assign_replace\"><string>" +
           xmlEscaped(face.family) + "</string></edit></match></fontconfig>\n";
}

// The machine's fonts and faces, as a configuration of its own.
FcConfig* buildConfiguration(const QList<KnownFace>& faces) {
    FcConfig* config = FcInitLoadConfig();
    if (!config) return nullptr;
    bool ok = true;
    for (const KnownFace& face : faces) {
        const QByteArray rule = renameRule(face);
        ok = ok && FcConfigParseAndLoadFromMemory(
                       config, reinterpret_cast<const FcChar8*>(rule.constData()), FcTrue);
    }
    ok = ok && FcConfigBuildFonts(config);
    for (const KnownFace& face : faces) {
        const QByteArray file = QFile::encodeName(face.path);
        ok = ok && FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.data()));
    }
    if (ok) return config;
    FcConfigDestroy(config);
    return nullptr;
}

}  // namespace

namespace pdffonts {

std::optional<QString> familyOf(const QString& given, const QString& preferredFamily) {
    // Fontconfig matches the scan rule against the path exactly as it is handed the file.
    const QString path = QFileInfo(given).canonicalFilePath();
    if (path.isEmpty()) return std::nullopt;
    Registry& r = registry();
    const QMutexLocker lock(&r.mutex);
    if (const auto known = r.familyByPath.constFind(path); known != r.familyByPath.cend())
        return *known;
    const int face = chooseFace(QFile::encodeName(path), preferredFamily);
    if (face < 0) {
        r.familyByPath.insert(path, std::nullopt);
        return std::nullopt;
    }
    // A copy that is gone (its data folder removed) would fail the whole configuration.
    QList<KnownFace> faces;
    for (const KnownFace& known : std::as_const(r.faces)) {
        if (QFileInfo::exists(known.path))
            faces.append(known);
        else
            r.familyByPath.remove(known.path);
    }
    faces.append({path, face, QStringLiteral("Scribora PDF font %1").arg(++r.named)});
    FcConfig* config = buildConfiguration(faces);
    if (!config) return std::nullopt;
    r.faces = faces;
    r.current = std::make_shared<const Configuration>(config);
    r.familyByPath.insert(path, faces.last().family);
    return faces.last().family;
}

void useOnThisThread() {
    std::shared_ptr<const Configuration> newest;
    {
        Registry& r = registry();
        const QMutexLocker lock(&r.mutex);
        newest = r.current;
    }
    if (!newest || newest == tl_used) return;
    PangoFontMap* map = pango_cairo_font_map_get_default();
    if (!PANGO_IS_FC_FONT_MAP(map)) return;
    // Takes a reference of its own and drops what it had cached from the last one.
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), newest->config());
    tl_used = newest;
}

}  // namespace pdffonts
